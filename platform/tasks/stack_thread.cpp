/*
 * Runs a callable on a joinable pthread with a chosen stack size. The thread gets only the address
 * of the caller's callable, which stays valid because the join holds the caller until the thread
 * ends.
 */
#include "tasks/stack_thread.h"

#include <pthread.h>

namespace platform::tasks {

Result<void> run_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Pthread calls return their error number, so it is kept together with the call it came from.
    const char* operation = "pthread_attr_setstacksize";
    int error = pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread{};
    if (error == 0) {
        operation = "pthread_create";
        error = pthread_create(
            &thread, &attributes,
            [](void* data) -> void* {
                (*static_cast<const std::function<void()>*>(data))();
                return nullptr;
            },
            const_cast<std::function<void()>*>(&work));
    }
    pthread_attr_destroy(&attributes);
    if (error != 0)
        return fail(Error::from_syscall(operation, error));
    pthread_join(thread, nullptr);
    return {};
}

} // namespace platform::tasks
