#pragma once

#include "base/result.h"

#include <cassert>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

// How threads are used in this program.
//
// The main thread is the one that runs static initialisation and, later, the
// toolkit's event loop. Everything that touches a window, a page view or the
// page bridge runs there: post_to_main and run_on_main get there from any
// thread, and main-thread-only functions check on_main_thread() in debug
// builds (expect_main_thread).
//
// Every other thread is detached: those of spawn(), and the process module's
// spawner and pipe readers, which start theirs the same way. Each task gets a
// thread of its own, so that one blocked on a dialog or a wait never starves
// another; there is no pool. Nothing joins these threads: the process ends
// through _Exit once the service has been stopped, without unwinding, so a
// thread that is still running (the reader of a service's pipes, the
// single-instance guard's loop) simply stops with the process. What such a
// thread uses is therefore held by shared pointers it owns, or lives as long
// as the process by design, never by a reference into a frame that could
// return.
namespace platform::tasks {

// The error a caller reports when a background task could not run.
inline constexpr const char* background_task_failed = "background task failed";

// Starts `work` on a detached thread of its own, named `name` (cut to the
// kernel's 15 bytes). Fails when the system cannot create another thread.
[[nodiscard]] Result<void> spawn(std::string name, std::function<void()> work);

// Runs blocking work on a thread of its own and waits for its result. If the
// thread cannot be started or an exception escapes `work`, the result is the
// error "background task failed".
template <typename F> auto run_blocking(F&& work) -> Result<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(work));
    auto future = task->get_future();
    if (!spawn("blocking", [task] { (*task)(); }))
        return fail(Error(background_task_failed));
    try {
        if constexpr (std::is_void_v<R>) {
            future.get();
            return {};
        } else {
            return future.get();
        }
    } catch (...) {
        return fail(Error(background_task_failed));
    }
}

// True on the process's main thread, which runs the event loop.
bool on_main_thread();

// At the top of functions that only the main thread may call: a debug build
// stops there when another thread calls them.
inline void expect_main_thread() {
    assert(on_main_thread() && "main-thread-only code called from another thread");
}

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
