#include "tasks/task_runtime.h"

#include <glib.h>
#include <gtest/gtest.h>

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
    tasks::spawn("worker", [&] {
        const int answer = tasks::run_on_main([&] {
            ran_on = std::this_thread::get_id();
            was_main = tasks::on_main_thread();
            return 7;
        });
        tasks::post_to_main([loop, answer] {
            if (answer == 7)
                g_main_loop_quit(loop);
        });
    });
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    EXPECT_EQ(ran_on, main_id);
    EXPECT_TRUE(was_main);
}
