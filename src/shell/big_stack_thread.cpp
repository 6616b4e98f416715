/*
 * Runs a callable on a POSIX thread of a chosen stack size, a setting std::thread lacks, and
 * blocks until it ends.
 */
#include "shell/big_stack_thread.h"

#include <pthread.h>

namespace voxlane::shell {

namespace {
void* trampoline(void* arg) {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
}
}  // namespace

bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& body) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_t thread;
    const bool ok =
        pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
        pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&body)) == 0;
    pthread_attr_destroy(&attr);
    // `body` is passed by address, so the caller's object must outlive the thread; the join
    // guarantees that.
    if (ok) pthread_join(thread, nullptr);
    return ok;
}

}  // namespace voxlane::shell
