/*
 * Runs the probe program as separate processes on a desktop session of the test's own and checks
 * which copy becomes primary, which hands over and which runs alone. Each copy prints its role on
 * standard output, and the primary appends one line per hand-over to a marker file. Tests
 * therefore read a role first, to know the copy has settled, and then poll the marker, which
 * another process writes. The bus conditions vary: a working bus, no bus, and a bus name held by
 * an owner that stays silent.
 */
#include "child.h"

#include "deadline.h"
#include "desktop_session.h"
#include "file_text.h"
#include "shell/session_bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

using guard_test::Child;
using quarn_test::lines_of;
using quarn_test::read_file;

namespace {

constexpr const char* kIdentifier = "app.quarn.guardtest";

class SingleInstance : public ::testing::Test {
  protected:
    std::filesystem::path marker() const { return session.home() / "hand-overs.txt"; }

    // Replaces any argv in `options` but keeps the environment and working directory given there.
    // Every copy in a test gets the same identifier and marker, so they compete for one name and
    // their hand-overs land in one file.
    std::unique_ptr<Child> claim(std::vector<std::string> arguments = {}, Child::Options options = {}) {
        options.argv = {GUARD_PROBE, "claim", kIdentifier, marker().string()};
        options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
        return std::make_unique<Child>(options);
    }

    // Waits until a long-running probe has printed its role.
    static std::string role_of(const Child& child) {
        // The trailing newline shows that the whole line has arrived. If the wait runs out, the
        // partial or empty text is returned and the caller's comparison fails on it.
        std::string role;
        quarn_test::wait_until([&] {
            role = child.out();
            return !role.empty() && role.back() == '\n';
        });
        return role;
    }

    bool name_has_owner(const std::string& name) {
        auto connection = platform::shell::connect_session_bus();
        EXPECT_TRUE(connection);
        // Asks the bus daemon itself, so the answer does not depend on what the probe printed. A
        // failed call leaves no reply and counts as not owned.
        GVariant* reply = g_dbus_connection_call_sync(
            connection->get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
            -1, nullptr, nullptr);
        gboolean owned = FALSE;
        if (reply) {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
        }
        return owned;
    }

    quarn_test::DesktopSession session;
};

TEST_F(SingleInstance, LaterCopyHandsItsLaunchToThePrimaryMainThreadAndExits) {
    auto primary = claim();
    ASSERT_EQ(role_of(*primary), "primary\n");
    EXPECT_TRUE(name_has_owner("app.quarn.guardtest.SingleInstance"));

    // A directory the primary was not started in, so the cwd in the marker can only have come from
    // the second copy.
    quarn_test::TempDir elsewhere;
    Child::Options options;
    options.working_directory = elsewhere.path();
    options.environment["DESKTOP_STARTUP_ID"] = "launcher-1_TIME4242";
    options.environment["XDG_ACTIVATION_TOKEN"] = std::nullopt;
    auto second = claim({"--flag", "two words"}, options);
    ASSERT_EQ(second->wait_for_exit(), 0) << second->err();
    EXPECT_EQ(second->out(), "handed-over\n");
    EXPECT_EQ(second->err(), "");

    // The second copy's exit does not prove that the line is there, since the primary writes it in
    // its own process.
    ASSERT_TRUE(quarn_test::wait_until([&] { return !read_file(marker()).empty(); }));
    EXPECT_EQ(read_file(marker()), "main=1\ttoken=launcher-1_TIME4242\tcwd=" + elsewhere.path().string() +
                                       "\targs=" GUARD_PROBE "|claim|" + kIdentifier + "|" +
                                       marker().string() + "|--flag|two words|\n");

    // A Wayland activation token is preferred over the X11 startup id.
    options.environment["XDG_ACTIVATION_TOKEN"] = "wayland-token";
    auto third = claim({}, options);
    ASSERT_EQ(third->wait_for_exit(), 0) << third->err();
    ASSERT_TRUE(quarn_test::wait_until([&] { return lines_of(read_file(marker())).size() == 2; }));
    EXPECT_NE(lines_of(read_file(marker()))[1].find("token=wayland-token\t"), std::string::npos);

    EXPECT_EQ(primary->terminate(), 0);
}

TEST_F(SingleInstance, CopiesStartedTogetherElectExactlyOnePrimary) {
    std::vector<std::unique_ptr<Child>> copies;
    for (int i = 0; i < 4; ++i)
        copies.push_back(claim());
    int primaries = 0;
    int handed_over = 0;
    // Only copies that handed over are waited for here; the primary runs until it is told to stop.
    // With four copies the counts must come to 1 and 3, and the marker must gain three lines.
    for (auto& copy : copies) {
        const std::string role = role_of(*copy);
        if (role == "primary\n") {
            ++primaries;
        } else {
            EXPECT_EQ(role, "handed-over\n") << copy->err();
            EXPECT_EQ(copy->wait_for_exit(), 0);
            ++handed_over;
        }
    }
    EXPECT_EQ(primaries, 1);
    EXPECT_EQ(handed_over, 3);
    EXPECT_TRUE(quarn_test::wait_until([&] { return lines_of(read_file(marker())).size() == 3; }))
        << read_file(marker());
}

TEST_F(SingleInstance, WithoutASessionBusEachCopyRunsOnItsOwnAndStartsNoBus) {
    // GLib would autolaunch a bus through dbus-launch when DISPLAY is set; a
    // stand-in of that name on PATH tells whether anything tried.
    const auto bin = session.home() / "bin";
    std::filesystem::create_directories(bin);
    const auto tried = session.home() / "dbus-launch-was-run";
    {
        // The inner scope closes the script before any probe starts: Linux refuses to execute a
        // file that is still open for writing.
        std::ofstream script(bin / "dbus-launch");
        script << "#!/bin/sh\ntouch '" << tried.string() << "'\nexit 1\n";
    }
    std::filesystem::permissions(bin / "dbus-launch", std::filesystem::perms::owner_all);

    Child::Options options;
    options.environment["DBUS_SESSION_BUS_ADDRESS"] = std::nullopt;
    options.environment["PATH"] = bin.string() + ":" + std::getenv("PATH");
    // With no display there would be no autolaunch to catch, and the check on `tried` would prove
    // nothing.
    ASSERT_FALSE(session.display().empty());
    auto first = claim({}, options);
    auto second = claim({}, options);
    EXPECT_EQ(role_of(*first), "independent\n");
    EXPECT_EQ(role_of(*second), "independent\n");
    for (auto* copy : {first.get(), second.get()}) {
        const auto err = lines_of(copy->err());
        ASSERT_EQ(err.size(), 1u) << copy->err();
        EXPECT_NE(err[0].find("no session bus"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(tried));
    EXPECT_EQ(first->terminate(), 0);
    EXPECT_EQ(second->terminate(), 0);
}

TEST_F(SingleInstance, AnOwnerThatDoesNotAnswerFailsTheHandOver) {
    Child squatter({{GUARD_PROBE, "squat", kIdentifier}, {}, {}});
    // Waiting for "owned" fixes the order: a claim made before the squatter holds the name could
    // become primary instead.
    ASSERT_EQ(role_of(squatter), "owned\n") << squatter.err();

    auto copy = claim();
    // The probe returns 101 when the claim yields an error, and it does so before printing a role,
    // hence the empty output below.
    ASSERT_EQ(copy->wait_for_exit(), 101);
    EXPECT_EQ(copy->out(), "");
    EXPECT_NE(copy->err().find("error: could not hand over to the running copy: "), std::string::npos)
        << copy->err();
    EXPECT_FALSE(std::filesystem::exists(marker()));
}

} // namespace
