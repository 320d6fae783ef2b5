#include "client_log_fixture.h"
#include "deadline.h"
#include "failing_allocator.h"

#include <csignal>
#include <future>
#include <gtest/gtest.h>
#include <sys/resource.h>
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
    // A directory, and a FIFO nobody reads, which must not hold the start.
    for (const bool fifo : {false, true}) {
        quarn_test::TempDir dir;
        const auto log = dir.path() / "logs" / "client.log";
        std::filesystem::create_directories(fifo ? log.parent_path() : log);
        if (fifo) {
            ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
        }
        testing::internal::CaptureStderr();
        logger_in(dir.path()).log("info", "shell", "x");
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(err.starts_with("failed to open client.log in " + (dir.path() / "logs").string() + ": "))
            << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST(ClientLogFailure, FirstFailedWriteClosesTheLogForTheRun) {
    quarn_test::TempDir dir;
    const auto log = dir.path() / "logs" / "client.log";
    const auto logger = logger_in(dir.path());
    logger.log("info", "shell", "before");
    const auto size_before = std::filesystem::file_size(log);

    // A file size limit just past the records so far makes the next long
    // message fail part-way, as a full disk would.
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_limit;
    limit.rlim_cur = size_before + 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    logger.log("info", "shell",
               std::string(60, 'a') + "\n" + std::string(60, 'b') + "\n" + std::string(60, 'c'));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
    std::signal(SIGXFSZ, old_handler);
    const auto size_after_failure = std::filesystem::file_size(log);
    EXPECT_LE(size_after_failure, size_before + 100);

    // The limit is gone: a log still open would now succeed, a closed one writes nothing.
    logger.log("info", "shell", "after the failure");
    EXPECT_EQ(std::filesystem::file_size(log), size_after_failure);
    EXPECT_EQ(read_file(log).find(std::string(60, 'c')), std::string::npos)
        << "the rest of the message was dropped";
}

TEST(ClientLogFailure, CallBrokenOffWhileHoldingTheLockDisablesTheLog) {
    quarn_test::TempDir dir;
    const auto logger = logger_in(dir.path());
    logger.log("info", "shell", "before");

    fail_next_allocation();
    logger.log("info", "shell", "broken off");

    // The lock is free again: another thread's call returns.
    auto other =
        std::async(std::launch::async, [logger] { logger.log("info", "shell", "from another thread"); });
    ASSERT_EQ(other.wait_for(quarn_test::scaled(std::chrono::seconds(10))), std::future_status::ready);
    logger.log("info", "shell", "after");

    const auto records = read_records(dir.path() / "logs" / "client.log");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].text, "before");
}
