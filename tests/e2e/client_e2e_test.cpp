#include "child.h"
#include "deadline.h"
#include "desktop_driver.h"
#include "desktop_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

using namespace guard_test;

namespace {

const std::filesystem::path client_program = QUARN_BIN_DIR "/quarn-client";

class WholeClient : public ::testing::Test {
  protected:
    WholeClient() {
        // Xvfb has no GPU; WebKit's compositing would paint nothing there.
        setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
        setenv("SHELL", "/bin/sh", 1);
    }

    std::filesystem::path log_file() const { return session.home() / "quarn" / "logs" / "client.log"; }
    std::string log() const { return read_file(log_file()); }
    bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }

    std::unique_ptr<Child> launch(const std::filesystem::path& program = client_program,
                                  std::map<std::string, std::optional<std::string>> environment = {}) {
        Child::Options options;
        options.argv = {program.string(), "--ignored", "argument"};
        options.environment = std::move(environment);
        options.working_directory = session.home();
        return std::make_unique<Child>(options);
    }

    static bool service_alive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

    // The client's child named quarn (its other children are the page engine's).
    static pid_t service_pid(pid_t client) {
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(client) + "/task")) {
            std::istringstream children(read_file(task.path() / "children"));
            for (pid_t child; children >> child;)
                if (read_file("/proc/" + std::to_string(child) + "/comm") == "quarn\n")
                    return child;
        }
        return -1;
    }

    quarn_test::DesktopSession session;
};

TEST_F(WholeClient, StartsTheServiceOpensTheWindowAndStopsOnClose) {
    auto client = launch();
    ASSERT_TRUE(quarn_test::wait_until([&] { return logged("main window opened"); }, std::chrono::seconds(30)))
        << log() << client->err();
    const std::string started = log();
    const std::vector<std::string> in_order = {"starting Quarn client", "application setup complete",
                                               "selected local service address 127.0.0.1:", "quarn sidecar spawned",
                                               "local service health check passed", "main window opened"};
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
    ASSERT_TRUE(quarn_test::wait_until([&] { return logged("main window opened"); }, std::chrono::seconds(30)))
        << log() << client->err();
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
    ASSERT_TRUE(quarn_test::wait_until([&] { return logged("main window opened"); }, std::chrono::seconds(30)))
        << log() << client->err();
    EXPECT_TRUE(logged("warn  shell failed to create webview data directory " +
                       (session.data_home() / "app.quarn.client" / "webview-v2").string() + ": "));
    EXPECT_FALSE(window_titled("^Quarn$").empty());
    EXPECT_EQ(client->terminate(), 143);
}

TEST_F(WholeClient, AServiceThatExitsByItselfIsRecordedAndTheClientStaysOpen) {
    auto client = launch(client_program, {{"STANDIN_EXIT_AFTER_MS", "1500"}, {"STANDIN_EXIT_CODE", "3"}});
    ASSERT_TRUE(quarn_test::wait_until([&] { return logged("exited: code=3 signal=none"); }, std::chrono::seconds(30)))
        << log() << client->err();
    EXPECT_TRUE(logged("main window opened"));
    EXPECT_FALSE(client->wait_for_exit(std::chrono::milliseconds(300)));
    EXPECT_EQ(client->terminate(), 143);
}

TEST_F(WholeClient, TheServiceDoesNotOutliveAClientKilledOutright) {
    auto client = launch();
    ASSERT_TRUE(quarn_test::wait_until([&] { return logged("main window opened"); }, std::chrono::seconds(30)))
        << log() << client->err();
    const pid_t service = service_pid(client->pid());
    ASSERT_TRUE(service_alive(service));
    kill(client->pid(), SIGKILL);
    client->wait_for_exit();
    EXPECT_TRUE(quarn_test::wait_until([&] { return !service_alive(service); }));
}

} // namespace
