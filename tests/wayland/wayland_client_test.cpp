#include "toplevel_log.h"
#include "whole_client.h"

#include <regex>

using namespace e2e_test;
using wayland_test::Toplevel;
using wayland_test::toplevels_in_trace;

namespace {

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The whole client on a headless Wayland compositor, with every protocol
// request it makes traced to its standard error.
class WaylandClient : public WholeClient {
  protected:
    WaylandClient() : WholeClient(quarn_test::DisplayServer::Weston) {}

    void SetUp() override {
        if (session.unavailable())
            GTEST_SKIP() << "no Wayland compositor: " << *session.unavailable();
    }

    std::unique_ptr<Child> launch_traced(std::map<std::string, std::optional<std::string>> environment = {}) {
        environment["WAYLAND_DEBUG"] = "client";
        return launch(client_program, std::move(environment));
    }

    // Waits until the client has created `count` toplevels.
    static std::vector<Toplevel> wait_for_toplevels(const Child& client, std::size_t count) {
        std::vector<Toplevel> found;
        quarn_test::wait_until(
            [&] {
                found = toplevels_in_trace(client.err());
                return found.size() >= count;
            },
            std::chrono::seconds(30));
        return found;
    }

    // What the client and its page engine printed besides the protocol trace
    // and the service's relayed lines ("[quarn] ..."). A compositor without a seat makes GTK complain
    // whenever it looks for the seat's pointer or keyboard; a desktop always has one, so those complaints are
    // left out.
    static std::string complaints(const std::string& err) {
        static const std::regex trace(R"(^\[ *\d+\.\d+\] |^\[quarn\] )");
        static const std::regex no_seat(
            R"(Gdk-CRITICAL \*\*: [\d:.]+: gdk_(seat|device)_\w+: assertion '.*' failed$|Failed to read portal settings: )");
        std::istringstream lines(err);
        std::string kept;
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && !std::regex_search(line, trace) && !std::regex_search(line, no_seat))
                kept += line + "\n";
        return kept;
    }
};

TEST_F(WaylandClient, OpensTheMainWindowUnderTheDesktopEntrysIdAndStopsTheServiceOnSigterm) {
    auto client = launch_traced();
    // The service's own page asks for this once it has loaded.
    ASSERT_TRUE(wait_for_request("/api/v1/page-loaded")) << log() << client->err();
    const auto toplevels = wait_for_toplevels(*client, 1);
    ASSERT_EQ(toplevels.size(), 1u) << client->err();
    EXPECT_EQ(toplevels[0].title, "Quarn");
    ASSERT_FALSE(toplevels[0].app_ids.empty());
    EXPECT_EQ(toplevels[0].app_ids.back(), "app.quarn.client");
    EXPECT_FALSE(toplevels[0].parent);

    const pid_t service = service_pid(client->pid());
    ASSERT_TRUE(service_alive(service));
    EXPECT_EQ(client->terminate(), 143);
    EXPECT_TRUE(logged("info  shell received SIGTERM, shutting down"));
    EXPECT_FALSE(service_alive(service));
    EXPECT_EQ(complaints(client->err()), "");
}

TEST_F(WaylandClient, ASecondLaunchHandsOverAndEndsWithStatusZero) {
    auto first = launch_traced();
    ASSERT_TRUE(wait_for_log("main window opened")) << log() << first->err();

    // A launcher's activation token reaches the running copy, which has no
    // activation protocol to use it with here.
    auto second = launch(client_program, {{"XDG_ACTIVATION_TOKEN", "launcher-token-1"}});
    ASSERT_EQ(second->wait_for_exit(), 0) << second->err();
    EXPECT_EQ(second->err(), "");
    EXPECT_FALSE(first->wait_for_exit(std::chrono::milliseconds(500)));
    EXPECT_EQ(toplevels_in_trace(first->err()).size(), 1u);
    EXPECT_EQ(occurrences(log(), "starting Quarn client"), 2u);
    EXPECT_EQ(occurrences(log(), "quarn sidecar spawned"), 1u);
    EXPECT_EQ(first->terminate(), 143);
    EXPECT_EQ(complaints(first->err()), "");
}

TEST_F(WaylandClient, TheSaveDialogOpensAsAToplevelOfItsOwn) {
    // Nothing can click on a compositor without a seat: the page asks as
    // soon as it has loaded.
    const auto page = session.home() / "page.html";
    std::ofstream(page) << R"HTML(<!doctype html>
<meta charset="utf-8"><title>export</title>
<script>
  window.addEventListener('load', () => {
    window.__quarnBridge.invoke('save_export_archive', {
      url: location.origin + '/exports/demo-project.tar', fileName: 'demo-project.tar',
    });
  });
</script>
)HTML";
    auto client = launch_traced({{"STANDIN_PAGE_FILE", page.string()}});
    const auto toplevels = wait_for_toplevels(*client, 2);
    ASSERT_EQ(toplevels.size(), 2u) << log() << complaints(client->err());
    EXPECT_EQ(toplevels[0].title, "Quarn");
    EXPECT_NE(toplevels[1].title, "Quarn");
    EXPECT_EQ(toplevels[1].parent, std::optional<std::size_t>(0));
    EXPECT_EQ(client->terminate(), 143);
    EXPECT_EQ(complaints(client->err()), "");
}

} // namespace
