#include "whole_client.h"

using namespace e2e_test;
using guard_test::press;
using guard_test::request_close;
using guard_test::visible_windows;
using guard_test::window_titled;

namespace {

TEST_F(WholeClient, StartsTheServiceOpensTheWindowAndStopsOnClose) {
    auto client = launch();
    ASSERT_TRUE(wait_for_log("main window opened")) << log() << client->err();
    const std::string started = log();
    const std::vector<std::string> in_order = {"starting Quarn client",
                                               "application setup complete",
                                               "selected local service address 127.0.0.1:",
                                               "quarn sidecar spawned",
                                               "local service health check passed",
                                               "main window opened"};
    size_t at = 0;
    for (const auto& line : in_order) {
        const auto found = started.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << started;
        at = found;
    }
    const pid_t service = service_pid(client->pid());
    ASSERT_TRUE(service_alive(service));

    const std::string window = window_titled("^Quarn$");
    ASSERT_FALSE(window.empty());
    request_close(window);
    ASSERT_EQ(client->wait_for_exit(), 0) << client->err();
    const std::string stopped = log();
    const auto close_requested = stopped.find("main window close requested");
    ASSERT_NE(close_requested, std::string::npos);
    EXPECT_NE(stopped.find("info  sidecar stopping sidecar", close_requested), std::string::npos);
    EXPECT_FALSE(service_alive(service));
}

TEST_F(WholeClient, AMissingServiceIsReportedInABoxAndEndsWithStatusOne) {
    // A copy of the client alone in a directory has no service beside it.
    const auto lonely = session.home() / "lonely" / "quarn-client";
    std::filesystem::create_directories(lonely.parent_path());
    std::filesystem::copy_file(client_program, lonely);

    auto client = launch(lonely);
    const std::string box = window_titled("^Quarn 启动失败$");
    ASSERT_FALSE(box.empty()) << log() << client->err();
    EXPECT_NE(client->err().find("Quarn client startup failed: 无法启动本地服务："), std::string::npos)
        << client->err();
    EXPECT_TRUE(logged("error shell startup failed: 无法启动本地服务："));
    EXPECT_TRUE(visible_windows("^Quarn$").empty());
    EXPECT_FALSE(client->wait_for_exit(std::chrono::milliseconds(300)));

    press(box, {"Return"});
    EXPECT_EQ(client->wait_for_exit(), 1) << client->err();
}

TEST_F(WholeClient, TerminationSignalStopsTheServiceLikeAClose) {
    auto client = launch();
    ASSERT_TRUE(wait_for_log("main window opened")) << log() << client->err();
    const pid_t service = service_pid(client->pid());
    ASSERT_TRUE(service_alive(service));
    EXPECT_EQ(client->terminate(), 143);
    EXPECT_TRUE(logged("info  shell received SIGTERM, shutting down"));
    EXPECT_FALSE(service_alive(service));
}

TEST_F(WholeClient, AnUncreatableDataDirectoryIsLoggedAndTheWindowStillOpens) {
    // A regular file where the application's data directory must go stops
    // even root from creating it.
    std::filesystem::create_directories(session.data_home());
    std::ofstream(session.data_home() / "app.quarn.client") << "in the way";
    auto client = launch();
    ASSERT_TRUE(wait_for_log("main window opened")) << log() << client->err();
    EXPECT_TRUE(logged("warn  shell failed to create webview data directory " +
                       (session.data_home() / "app.quarn.client" / "webview-v2").string() + ": "));
    EXPECT_FALSE(window_titled("^Quarn$").empty());
    EXPECT_EQ(client->terminate(), 143);
}

TEST_F(WholeClient, AServiceThatExitsByItselfIsRecordedAndTheClientStaysOpen) {
    auto client = launch(client_program, {{"STANDIN_EXIT_AFTER_MS", "1500"}, {"STANDIN_EXIT_CODE", "3"}});
    ASSERT_TRUE(wait_for_log("exited: code=3 signal=none")) << log() << client->err();
    EXPECT_TRUE(logged("main window opened"));
    EXPECT_FALSE(client->wait_for_exit(std::chrono::milliseconds(300)));
    EXPECT_EQ(client->terminate(), 143);
}

TEST_F(WholeClient, TheServiceDoesNotOutliveAClientKilledOutright) {
    auto client = launch();
    ASSERT_TRUE(wait_for_log("main window opened")) << log() << client->err();
    const pid_t service = service_pid(client->pid());
    ASSERT_TRUE(service_alive(service));
    kill(client->pid(), SIGKILL);
    client->wait_for_exit();
    EXPECT_TRUE(quarn_test::wait_until([&] { return !service_alive(service); }));
}

} // namespace
