/*
 * Launches client copies and checks what a second launch does. With a session bus it exits with
 * status 0 and the first window returns to the screen with the focus; without one, two windows
 * stay open together. Window state is read through xdotool, startup through log counts.
 */
#include "client_fixture.h"

using namespace guard_test;

namespace {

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
    // Without this proof that the window is hidden and unfocused, the checks at the end would also
    // pass if the second copy had done nothing.
    ASSERT_TRUE(visible_windows("^Quarn$").empty());
    ASSERT_NE(xdotool({"getwindowfocus"}), window);

    auto second = launch();
    ASSERT_EQ(second->wait_for_exit(), 0) << second->err();
    EXPECT_EQ(second->err(), "");
    // One start line per launch: the second copy logs its start before it leaves.
    EXPECT_EQ(log_count(kStarting), 2u);

    EXPECT_TRUE(quarn_test::wait_until([&] { return visible_windows("^Quarn$") == std::vector{window}; }));
    EXPECT_TRUE(quarn_test::wait_until([&] { return xdotool({"getwindowfocus"}) == window; }));
    close_and_wait(copies);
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

} // namespace
