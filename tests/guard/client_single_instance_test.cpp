#include "child.h"
#include "desktop_driver.h"

#include "deadline.h"
#include "desktop_session.h"

#include <gtest/gtest.h>

#include <memory>

using namespace guard_test;

namespace {

const std::string kClient = QUARN_BIN_DIR "/quarn-client";
constexpr const char* kStarting = "starting Quarn client";

class ClientSingleInstance : public ::testing::Test {
  protected:
    std::filesystem::path log_file() const { return session.home() / "quarn" / "logs" / "client.log"; }

    std::unique_ptr<Child> launch(Child::Options options = {}) {
        options.argv = {kClient};
        options.working_directory = session.home();
        return std::make_unique<Child>(options);
    }

    std::size_t log_count(const std::string& text) const {
        const std::string log = read_file(log_file());
        std::size_t count = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }

    // Closes every main window as a person would and waits for the copies to end.
    static void close_and_wait(const std::vector<std::unique_ptr<Child>>& copies) {
        for (const auto& window : visible_windows("^Quarn$"))
            request_close(window);
        for (const auto& copy : copies)
            EXPECT_EQ(copy->wait_for_exit(), 0) << copy->err();
    }

    quarn_test::DesktopSession session;
};

TEST_F(ClientSingleInstance, SecondCopyBringsTheRunningWindowBackAndLeaves) {
    std::vector<std::unique_ptr<Child>> copies;
    copies.push_back(launch());
    const std::string window = window_titled("Quarn");
    ASSERT_FALSE(window.empty()) << copies[0]->err();

    // Take the window off the screen and its focus away, as far as a display
    // without a window manager allows.
    xdotool({"windowunmap", "--sync", window});
    const std::string root = xdotool({"search", "--maxdepth", "0", "--name", ".*"});
    xdotool({"windowfocus", root.empty() ? "0" : root});
    ASSERT_TRUE(visible_windows("^Quarn$").empty());
    ASSERT_NE(xdotool({"getwindowfocus"}), window);

    auto second = launch();
    ASSERT_EQ(second->wait_for_exit(), 0) << second->err();
    EXPECT_EQ(second->err(), "");
    EXPECT_EQ(log_count(kStarting), 2u);

    EXPECT_TRUE(quarn_test::wait_until([&] { return visible_windows("^Quarn$") == std::vector{window}; }));
    EXPECT_TRUE(quarn_test::wait_until([&] { return xdotool({"getwindowfocus"}) == window; }));
    close_and_wait(copies);
}

TEST_F(ClientSingleInstance, SecondCopyWhileTheFirstIsStillStartingChangesNothing) {
    Child::Options slow;
    slow.environment["STANDIN_LISTEN_DELAY_MS"] = "600000";
    auto first = launch(slow);
    ASSERT_TRUE(quarn_test::wait_until([&] { return log_count("quarn sidecar spawned") == 1; }))
        << first->err();

    auto second = launch();
    ASSERT_EQ(second->wait_for_exit(), 0) << second->err();
    EXPECT_EQ(log_count(kStarting), 2u);
    EXPECT_EQ(log_count("quarn sidecar spawned"), 1u);
    // The first copy goes on waiting for its service, with no window.
    EXPECT_FALSE(first->wait_for_exit(std::chrono::milliseconds(500)));
    EXPECT_TRUE(visible_windows("^Quarn$").empty());
}

TEST_F(ClientSingleInstance, WithoutASessionBusTwoCopiesRunSideBySide) {
    Child::Options no_bus;
    no_bus.environment["DBUS_SESSION_BUS_ADDRESS"] = std::nullopt;
    std::vector<std::unique_ptr<Child>> copies;
    copies.push_back(launch(no_bus));
    copies.push_back(launch(no_bus));
    ASSERT_TRUE(quarn_test::wait_until([] { return visible_windows("^Quarn$").size() == 2; },
                                       std::chrono::seconds(60)));
    EXPECT_EQ(log_count("quarn sidecar spawned"), 2u);
    for (const auto& copy : copies)
        EXPECT_NE(copy->err().find("no session bus"), std::string::npos) << copy->err();
    close_and_wait(copies);
}

TEST_F(ClientSingleInstance, AHandOverNobodyAnswersEndsTheSecondCopyWith101) {
    Child squatter({{GUARD_PROBE, "squat", "app.quarn.client"}, {}, {}});
    ASSERT_TRUE(quarn_test::wait_until([&] { return squatter.out() == "owned\n"; })) << squatter.err();

    auto copy = launch();
    ASSERT_EQ(copy->wait_for_exit(), 101);
    EXPECT_NE(copy->err().find("failed to build Quarn"), std::string::npos) << copy->err();
    EXPECT_EQ(log_count(kStarting), 1u);
    EXPECT_EQ(log_count("quarn sidecar spawned"), 0u);
}

} // namespace
