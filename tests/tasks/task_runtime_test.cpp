#include "tasks/main_loop_timer.h"
#include "tasks/stack_thread.h"
#include "tasks/task_runtime.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <pthread.h>
#include <stdexcept>
#include <thread>

using namespace platform;

TEST(TaskRuntime, BlockingWorkReturnsItsResultOrTheWorkerFailure) {
    auto value = tasks::run_blocking([] { return 42; });
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, 42);

    auto failed = tasks::run_blocking([]() -> int { throw std::runtime_error("boom"); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "background task failed");
}

TEST(TaskRuntime, WorkersReachTheMainLoopAndWaitForItsAnswer) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::thread::id main_id = std::this_thread::get_id();
    std::thread::id ran_on;
    bool was_main = false;
    ASSERT_TRUE(tasks::spawn("worker", [&] {
        const int answer = tasks::run_on_main([&] {
            ran_on = std::this_thread::get_id();
            was_main = tasks::on_main_thread();
            return 7;
        });
        tasks::post_to_main([loop, answer] {
            if (answer == 7)
                g_main_loop_quit(loop);
        });
    }));
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    EXPECT_EQ(ran_on, main_id);
    EXPECT_TRUE(was_main);
}

TEST(TaskRuntime, TheLargeStackThreadHasTheStackAskedForOrSaysWhichCallFailed) {
    constexpr std::size_t stack = 8 * 1024 * 1024;
    std::size_t seen = 0;
    ASSERT_TRUE(tasks::run_with_stack(stack, [&] {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &seen);
        pthread_attr_destroy(&attributes);
    }));
    EXPECT_GE(seen, stack);

    bool ran = false;
    const auto refused = tasks::run_with_stack(1, [&] { ran = true; });
    ASSERT_FALSE(refused);
    EXPECT_FALSE(ran);
    EXPECT_EQ(refused.error().operation(), "pthread_attr_setstacksize");
    EXPECT_EQ(refused.error().code(), EINVAL);
}

TEST(TaskRuntime, AMainLoopTimerTicksUntilItsCallbackSaysStop) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    int ticks = 0;
    tasks::repeat_on_main(std::chrono::milliseconds(1), [&] {
        ++ticks;
        if (ticks < 3)
            return true;
        // Quits after a later turn of the loop, so that a fourth tick would show.
        g_timeout_add(
            50,
            [](gpointer data) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(data));
                return G_SOURCE_REMOVE;
            },
            loop);
        return false;
    });
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    EXPECT_EQ(ticks, 3);
}
