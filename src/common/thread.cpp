/*
 * Runs a callable on a detached POSIX thread. The callable is moved into a heap box, and the box's
 * pointer becomes the thread's argument; the new thread deletes the box when the body returns.
 */
#include "common/thread.h"

#include <pthread.h>

#include <memory>

#include "common/log.h"

namespace zr {

namespace {
void* run_body(void* arg) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    (*body)();
    return nullptr;
}
}  // namespace

void spawn_detached(std::function<void()> body) {
    auto boxed = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t tid;
    if (pthread_create(&tid, nullptr, run_body, boxed.get()) != 0) fatal("failed to spawn thread");
    boxed.release();  // the thread owns it now
    pthread_detach(tid);
}

}  // namespace zr
