/*
 * Starts an installed client through its launcher, checks that the service it runs is the one
 * installed beside it, and closes the window to see both end.
 */
#include "whole_client.h"

#include <cstdlib>

using namespace e2e_test;

namespace {

// An installed client, started from its launcher. Runs only where
// QUARN_INSTALLED_CLIENT names the launcher (CI installs the package first).
TEST_F(WholeClient, InstalledFromThePackageStartsFromItsLauncherAndStopsOnClose) {
    const char* launcher = std::getenv("QUARN_INSTALLED_CLIENT");
    if (!launcher)
        GTEST_SKIP() << "QUARN_INSTALLED_CLIENT names no installed launcher";
    // canonical() resolves links, so a launcher that is a symlink leads to the real program's
    // directory.
    const auto service_program = std::filesystem::canonical(launcher).parent_path() / "quarn";
    ASSERT_TRUE(std::filesystem::is_regular_file(service_program));

    auto client = launch(launcher);
    ASSERT_TRUE(wait_for_log("main window opened", std::chrono::seconds(60))) << log() << client->err();
    const pid_t service = service_pid(client->pid());
    ASSERT_TRUE(service_alive(service));
    // The exe link names the file the process really runs, so a service started from elsewhere
    // fails here.
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(service) + "/exe"), service_program);

    const std::string window = guard_test::window_titled("^Quarn$");
    ASSERT_FALSE(window.empty());
    guard_test::request_close(window);
    EXPECT_EQ(client->wait_for_exit(), 0) << client->err();
    EXPECT_TRUE(logged("info  sidecar stopping sidecar"));
    EXPECT_FALSE(service_alive(service));
}

} // namespace
