// Detached threads. The program never joins its threads: they end with the process, and a thread
// that cannot be started is an internal fault ("failed to spawn thread"). Any thread may call this.
#pragma once

#include <functional>

namespace zr {

// Starts `body` on a new detached thread, or ends the program when no thread can be started.
void spawn_detached(std::function<void()> body);

}  // namespace zr
