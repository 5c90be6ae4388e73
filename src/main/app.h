// The whole program: start-up, the automation modes, the main loop and the orderly shutdown.
// Main thread only.
#pragma once

namespace zr {

// Runs the program with its process arguments; returns the exit status (0 on every orderly end).
int run_app(int argc, char** argv);

}  // namespace zr
