#pragma once

#include "desktop_session.h"
#include "shell/bridge/page_bridge.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace bridge_test {

// A page's answer to one bridge call.
struct Answer {
    bool ok = false;
    nlohmann::json value; // when ok
    std::string error;    // otherwise
};

// Real pages on a loopback HTTP server, shown in a real window under a
// private display, with the page bridge attached to the window's view.
class PageFixture : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Pages served at a path, on both hosts of the server.
    void serve(const std::string& path, std::string html);
    // Holds the answer for `path` back until release_slow_pages().
    void serve_slowly(const std::string& path, std::string html);
    void release_slow_pages();

    // http://127.0.0.1:PORT/path, http://localhost:PORT/path, http://127.0.0.2:PORT/path.
    std::string loopback_url(const std::string& path) const;
    std::string localhost_url(const std::string& path) const;
    std::string other_host_url(const std::string& path) const;

    // Creates the bridge with the given own commands (call before open_window).
    void make_bridge(platform::shell::CommandTable commands = {});
    // A window with one page view, attached to the bridge under `label`.
    WebKitWebView* open_window(const std::string& label = "main");
    void load(WebKitWebView* view, const std::string& url);

    // Calls the entry point from the page's own script world.
    Answer invoke(WebKitWebView* view, const std::string& name, const nlohmann::json& args = nullptr);
    // Runs an async function body in the page and returns its JSON result.
    nlohmann::json evaluate(WebKitWebView* view, const std::string& body);

    // Runs the main loop until `condition` holds; false after the scaled limit.
    bool pump_until(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit = std::chrono::seconds(20));

    // A real pointer click on the element `selector` through the X server.
    void click(WebKitWebView* view, const std::string& selector, const std::string& modifier = "");

    std::string opened_urls() const;

    // The X window id of the window holding `view`.
    static std::string window_id(WebKitWebView* view);
    // A visible window of this program other than `except` (a dialog); ""
    // when none appears within the limit. Any thread.
    static std::string wait_for_dialog(const std::string& except,
                                       std::chrono::milliseconds limit = std::chrono::seconds(20));

    static quarn_test::DesktopSession& session();
    std::unique_ptr<platform::shell::PageBridge> m_bridge;

  private:
    SoupServer* m_server = nullptr;
    int m_port = 0;
    int m_other_port = 0;
    std::map<std::string, std::string> m_pages;
    std::map<std::string, bool> m_slow;
    std::vector<SoupServerMessage*> m_held;
    std::vector<GtkWidget*> m_windows;
};

} // namespace bridge_test
