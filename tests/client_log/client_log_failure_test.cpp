#include "client_log_fixture.h"
#include "deadline.h"
#include "failing_allocator.h"

#include <csignal>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace client_log_test;

TEST(ClientLogFailure, UncreatableDirectoryCostsOneLineOnStandardError) {
    quarn_test::TempDir dir;
    // Running as root, permissions stop nothing: a regular file where the
    // working directory must go makes the logs directory impossible.
    const auto blocker = dir.path() / "file";
    std::ofstream(blocker) << "x";

    testing::internal::CaptureStderr();
    const auto logger = logger_in(blocker);
    logger.log("info", "shell", "nowhere to go");
    logger.log("error", "shell", "still nowhere");
    const std::string err = testing::internal::GetCapturedStderr();

    const std::string expected_start = "failed to open client.log in " + (blocker / "logs").string() + ": ";
    EXPECT_TRUE(err.starts_with(expected_start)) << err;
    EXPECT_GT(err.size(), expected_start.size() + 1);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(err.ends_with("\n"));
    EXPECT_EQ(read_file(blocker), "x");
}

TEST(ClientLogFailure, UnopenableFileCostsOneLineOnStandardError) {
    quarn_test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "logs" / "client.log");
    testing::internal::CaptureStderr();
    logger_in(dir.path()).log("info", "shell", "x");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("failed to open client.log in " + (dir.path() / "logs").string() + ": ")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST(ClientLogFailure, FirstFailedWriteClosesTheLogForTheRun) {
    std::signal(SIGPIPE, SIG_IGN);
    quarn_test::TempDir dir;
    const auto logs = dir.path() / "logs";
    std::filesystem::create_directories(logs);
    const auto pipe_path = logs / "client.log";
    ASSERT_EQ(mkfifo(pipe_path.c_str(), 0600), 0);

    int reader = open(pipe_path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const auto logger = logger_in(dir.path());
    auto drain = [&reader] {
        std::string bytes;
        char buffer[4096];
        ssize_t count;
        while ((count = read(reader, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, static_cast<size_t>(count));
        return bytes;
    };
    EXPECT_NE(drain().find("client logger initialized at"), std::string::npos);
    logger.log("info", "shell", "while read");
    EXPECT_NE(drain().find("while read"), std::string::npos);

    // No reader: the write fails.
    close(reader);
    logger.log("info", "shell", "lost\nwith its second line");

    // A reader again: a log still open would now succeed, a closed one writes nothing.
    reader = open(pipe_path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    logger.log("info", "shell", "after the failure");
    EXPECT_EQ(drain(), "");
    close(reader);
}

TEST(ClientLogFailure, CallBrokenOffWhileHoldingTheLockDisablesTheLog) {
    quarn_test::TempDir dir;
    const auto logger = logger_in(dir.path());
    logger.log("info", "shell", "before");

    fail_next_allocation();
    logger.log("info", "shell", "broken off");

    // The lock is free again: another thread's call returns.
    auto other = std::async(std::launch::async, [logger] { logger.log("info", "shell", "from another thread"); });
    ASSERT_EQ(other.wait_for(quarn_test::scaled(std::chrono::seconds(10))), std::future_status::ready);
    logger.log("info", "shell", "after");

    const auto records = read_records(dir.path() / "logs" / "client.log");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].text, "before");
}
