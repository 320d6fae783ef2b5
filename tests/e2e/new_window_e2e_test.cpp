#include "whole_client.h"
#include "x11_probe.h"

using namespace e2e_test;

namespace {

// One full-width row per case, top to bottom; each reports its click to the
// service so that a missed click shows in the log.
constexpr const char* page = R"HTML(<!doctype html>
<meta charset="utf-8"><title>new windows</title>
<style>
  html, body { margin: 0; height: 100%; }
  body { display: flex; flex-direction: column; }
  .case { flex: 1; display: block; margin: 0; border: 1px solid #333; font-size: 32px; }
</style>
<button class="case" onclick="window.open('https://example.com/help?topic=export')">https</button>
<button class="case" onclick="window.open('docs/guide.html#start')">relative</button>
<button class="case" onclick="window.open('file:///etc/hostname')">file</button>
<a class="case" target="_blank" href="ftp://127.0.0.1/pub/notes.txt">ftp</a>
<a class="case" target="_blank" href="mailto:support@example.com">mail</a>
<script>
  document.querySelectorAll('.case').forEach((row, index) =>
    row.addEventListener('click', () => fetch('/clicked/' + index)));
  window.addEventListener('load', () => fetch('/ready'));
</script>
)HTML";

TEST_F(WholeClient, NewWindowRequestsGoToTheDefaultBrowserOrAreBlocked) {
    session.install_fake_browser();
    auto client = launch_with_page(page);
    ASSERT_TRUE(wait_for_request("/ready")) << log() << client->err();
    const std::string service = "http://" + service_address();

    struct Case {
        std::string opened;   // what the default browser gets, if anything
        std::string log_line; // what the new-window policy logs, if anything
    };
    const Case cases[] = {
        {"https://example.com/help?topic=export",
         "info  shell opened https://example.com/help?topic=export in default browser"},
        {service + "/docs/guide.html#start",
         "info  shell opened " + service + "/docs/guide.html#start in default browser"},
        {"", "warn  shell blocked new window for file:///etc/hostname"},
        // Not a scheme the link rule hands to the opener, so the page engine asks for a window.
        {"", "warn  shell blocked new window for ftp://127.0.0.1/pub/notes.txt"},
        // The link rule takes this one before any window is asked for.
        {"mailto:support@example.com", ""},
    };

    quarn_test::X11Probe probe;
    const auto window = probe.wait_for_window("Quarn");
    ASSERT_TRUE(window);
    const auto size = probe.size(*window);
    const int rows = static_cast<int>(std::size(cases));
    std::string expected_opened;
    for (int row = 0; row < rows; ++row) {
        const Case& c = cases[row];
        guard_test::click(std::to_string(*window), size.width / 2, size.height * (2 * row + 1) / (2 * rows));
        ASSERT_TRUE(wait_for_request("/clicked/" + std::to_string(row))) << log();
        if (!c.opened.empty()) {
            expected_opened += c.opened + "\n";
            EXPECT_TRUE(quarn_test::wait_until([&] {
                return read_file(session.opened_urls_file()) == expected_opened;
            })) << read_file(session.opened_urls_file());
        }
        if (!c.log_line.empty()) {
            EXPECT_TRUE(wait_for_log(c.log_line + "\n")) << log();
        }
    }
    // Nothing else went to the browser, and the mail link never reached the policy.
    EXPECT_EQ(read_file(session.opened_urls_file()), expected_opened);
    EXPECT_FALSE(logged("new window for mailto:") || logged("opened mailto:"));
    // The page stayed where it was: it loaded once.
    EXPECT_EQ(log().find("GET /ready"), log().rfind("GET /ready"));
    EXPECT_EQ(client->terminate(), 143);
}

} // namespace
