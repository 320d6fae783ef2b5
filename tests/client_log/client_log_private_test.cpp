// The log is the user's alone: its modes, and what happens when another user
// prepared its directory or file beforehand.
#include "client_log_fixture.h"
#include "other_user.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

using namespace client_log_test;

namespace {

mode_t mode_of(const std::filesystem::path& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Runs logger_in(workdir) and returns what it wrote to standard error.
std::string open_and_log(const std::filesystem::path& workdir) {
    testing::internal::CaptureStderr();
    logger_in(workdir).log("info", "shell", "secret");
    return testing::internal::GetCapturedStderr();
}

} // namespace

TEST(ClientLogPrivacy, DirectoryAndFileAreOnlyTheUsers) {
    quarn_test::TempDir dir;
    const mode_t old_mask = umask(0);
    EXPECT_EQ(open_and_log(dir.path() / "work"), "");
    umask(old_mask);
    EXPECT_EQ(mode_of(dir.path() / "work/logs"), 0700u);
    EXPECT_EQ(mode_of(dir.path() / "work/logs/client.log"), 0600u);

    // Left wider by an earlier version: narrowed, and the records go on.
    chmod((dir.path() / "work/logs").c_str(), 0755);
    chmod((dir.path() / "work/logs/client.log").c_str(), 0644);
    EXPECT_EQ(open_and_log(dir.path() / "work"), "");
    EXPECT_EQ(mode_of(dir.path() / "work/logs"), 0700u);
    EXPECT_EQ(mode_of(dir.path() / "work/logs/client.log"), 0600u);
    EXPECT_EQ(read_records(dir.path() / "work/logs/client.log").size(), 4u);
}

TEST(ClientLogPrivacy, NothingAnotherUserPreparedIsWrittenTo) {
    if (!quarn_test::can_act_as_other_user())
        GTEST_SKIP() << "only root can run the other user";
    quarn_test::TempDir dir;
    quarn_test::open_for_traversal(dir.path());
    const auto target = dir.path() / "profile";
    std::ofstream(target) << "kept\n";
    const auto logs_line = [](const std::filesystem::path& logs, const std::string& reason) {
        return "failed to open client.log in " + logs.string() + ": " + reason + "\n";
    };

    // The other user's own directory, with the log a link to a file of ours.
    const auto theirs = dir.path() / "theirs";
    quarn_test::make_shared_directory(theirs);
    ASSERT_TRUE(
        quarn_test::run_as_nobody("mkdir logs && ln -s " + target.string() + " logs/client.log", theirs));
    const std::string nobody = std::to_string(getpwnam("nobody")->pw_uid);
    EXPECT_EQ(open_and_log(theirs),
              logs_line(theirs / "logs", "the directory is owned by another user (uid " + nobody + ")"));

    // Our directory, left open to others by an earlier version: the link
    // they planted is not followed.
    const auto ours = dir.path() / "ours";
    std::filesystem::create_directories(ours / "logs");
    chmod((ours / "logs").c_str(), 0777);
    ASSERT_TRUE(quarn_test::run_as_nobody("ln -s " + target.string() + " logs/client.log", ours));
    EXPECT_EQ(open_and_log(ours), logs_line(ours / "logs", "client.log is a symbolic link"));

    // A log file they own in our directory is not used either.
    std::filesystem::remove(ours / "logs/client.log");
    chmod((ours / "logs").c_str(), 0777);
    ASSERT_TRUE(quarn_test::run_as_nobody("touch logs/client.log", ours));
    EXPECT_EQ(open_and_log(ours),
              logs_line(ours / "logs", "client.log is owned by another user (uid " + nobody + ")"));
    EXPECT_EQ(read_file(ours / "logs/client.log"), "");

    EXPECT_EQ(read_file(target), "kept\n");
}
