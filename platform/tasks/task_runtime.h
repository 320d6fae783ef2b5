#pragma once

#include "base/result.h"

#include <functional>
#include <memory>
#include <future>
#include <string>
#include <type_traits>

namespace platform::tasks {

// Starts `work` on a thread of its own that nobody waits for. Long-lived
// tasks (a startup sequence, an output relay) each get their own thread, so
// that a task blocked on a dialog or a wait can never starve another.
void spawn(std::string name, std::function<void()> work);

// Runs blocking work on a worker of the blocking pool and waits for its
// result. If the worker itself fails (an exception escapes `work`), the
// result is the error "background task failed".
template <typename F> auto run_blocking(F&& work) -> Result<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(work));
    auto future = task->get_future();
    spawn("blocking", [task] { (*task)(); });
    try {
        if constexpr (std::is_void_v<R>) {
            future.get();
            return {};
        } else {
            return future.get();
        }
    } catch (...) {
        return fail(Error("background task failed"));
    }
}

// True on the process's main thread, which runs the event loop.
bool on_main_thread();

// Queues `work` to run on the main thread's event loop and returns at once.
void post_to_main(std::function<void()> work);

// Runs `work` on the main thread and waits for its result. On the main
// thread itself it runs at once.
template <typename F> auto run_on_main(F&& work) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (on_main_thread())
        return work();
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(work));
    auto future = task->get_future();
    post_to_main([task] { (*task)(); });
    return future.get();
}

} // namespace platform::tasks
