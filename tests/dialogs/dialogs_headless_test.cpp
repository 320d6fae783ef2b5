#include "shell/dialogs.h"

#include "tasks/task_runtime.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>

using namespace platform;

// Without a display nothing can be shown: the message still reaches the
// user on standard error, the save dialog answers an error, and no caller
// is left waiting.
TEST(DialogsWithoutADisplay, AnswerAtOnceFromAnyThread) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::optional<Result<std::optional<std::filesystem::path>>> save;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(tasks::spawn("asker", [&] {
        shell::show_message("Quarn 启动失败", "无法选择本地端口：boom");
        save = shell::choose_save_path("export.zip");
        tasks::post_to_main([loop] { g_main_loop_quit(loop); });
    }));
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Quarn 启动失败: 无法选择本地端口：boom\n");
    ASSERT_TRUE(save && !*save);
    EXPECT_EQ(save->error().message(), "no display to show the save dialog on");

    // On the main thread itself, too.
    auto direct = shell::choose_save_path("export.zip");
    ASSERT_FALSE(direct);
}
