/*
 * Loads pages from the asset origin into a WebKit view and checks what the page and the
 * application see: bodies, content types, statuses and requests for new windows. In both tests the
 * setup hook arms the watchdog and spawns a scenario on a worker, while run() drives the
 * application. The scenario creates the window, waits for the page, stores its findings in the
 * test's locals and asks for the exit. The findings are checked after run() has returned.
 */
#include "deadline.h"
#include "desktop_session.h"
#include "page_probe.h"
#include "shell/application_builder.h"
#include "tasks/task_runtime.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <mutex>
#include <set>

using namespace platform::shell;
using platform::tasks::spawn;

namespace {

class ShellPage : public ::testing::Test {
  protected:
    // A fixture member is built before the test body and destroyed after it, so the application in
    // the body lives entirely within the session.
    quarn_test::DesktopSession session;
};

} // namespace

TEST_F(ShellPage, AssetOriginServesDecodedEntriesWithTheirContentType) {
    const std::string page =
        "<!doctype html>\n<html><head><meta charset=\"UTF-8\" /><title>Asset Page</title></head>"
        "<body><p>启动…</p></body></html>\n";
    // Set by the page-view hook and read by the scenario on its worker, hence atomic.
    std::atomic<WebKitWebView*> view = nullptr;
    std::pair<std::string, std::string> resource;
    std::string title, fetched;

    ApplicationBuilder builder;
    builder.on_page_view_created([&](WebKitWebView* created, const std::string&) { view = created; });
    builder.on_setup([&](Application& app) {
        quarn_test::arm_watchdog(app);
        // app is copied because the hook receives only a reference, while the task goes on after
        // the hook has returned. The other captures refer to locals that outlive run().
        ASSERT_TRUE(spawn("scenario", [&, app] {
            if (app.create_window(
                    {.label = "main", .url = "asset://localhost/index.html", .title = "Assets"}) &&
                quarn_test::wait_for_page(view)) {
                resource = quarn_test::main_resource(view);
                title = quarn_test::page_title(view);
                fetched = quarn_test::run_in_page(view, R"(
                    const parts = [];
                    for (const path of ['/data.json', '/', '/missing.txt']) {
                        const r = await fetch(path);
                        parts.push(r.status + ' ' + r.headers.get('content-type') + ' ' + (await r.arrayBuffer()).byteLength);
                    }
                    return parts.join(' | ');)");
            }
            // Reached even when the window or page failed, so the test ends at once with failed
            // expectations instead of waiting for the watchdog.
            app.request_exit(0);
        }));
    });
    auto app = builder.build(quarn_test::test_manifest({{"/index.html", page}, {"/data.json", "{\"a\":1}"}}));
    ASSERT_TRUE(app) << app.error().message();
    EXPECT_EQ(app->run(), 0);

    EXPECT_EQ(resource.first, page);
    EXPECT_EQ(resource.second, "text/html");
    EXPECT_EQ(title, "Asset Page");
    // Sizes are in bytes on both sides: the three non-ASCII characters of the page take nine bytes
    // in UTF-8, and {"a":1} takes seven. The path / gives the same page as /index.html.
    EXPECT_EQ(fetched, "200 application/json 7 | 200 text/html " + std::to_string(page.size()) +
                           " | 404 text/plain 10");
}

TEST_F(ShellPage, NewWindowRequestsReachTheHandlerAndAreRefused) {
    // The page makes three requests once loaded: two through window.open and one by clicking a
    // link with a _blank target.
    const std::string page = R"(<!doctype html><title>Opener</title>
<a id="link" target="_blank" href="https://example.invalid/link">link</a>
<script>
  window.addEventListener('load', () => {
    window.opened = [window.open('https://example.invalid/open'), window.open('relative/path')];
    document.getElementById('link').click();
  });
</script>
)";
    std::atomic<WebKitWebView*> view = nullptr;
    std::mutex mutex;
    // A multiset ignores the order in which the requests arrive but still shows one that is
    // reported twice.
    std::multiset<std::string> requested;
    std::string opened_results;
    std::size_t windows_after = 0;

    ApplicationBuilder builder;
    builder.on_page_view_created([&](WebKitWebView* created, const std::string&) {
        // Lets the page open windows without a user's click, as a click would.
        webkit_settings_set_javascript_can_open_windows_automatically(webkit_web_view_get_settings(created),
                                                                      TRUE);
        view = created;
    });
    builder.on_setup([&](Application& app) {
        quarn_test::arm_watchdog(app);
        ASSERT_TRUE(spawn("scenario", [&, app] {
            auto created = app.create_window({.label = "main",
                                              .url = "asset://localhost/index.html",
                                              .title = "Opener",
                                              .on_new_window = [&](const std::string& url) {
                                                  // The handler inserts while the scenario polls the
                                                  // size from its worker, so both take the lock.
                                                  std::lock_guard lock(mutex);
                                                  requested.insert(url);
                                              }});
            if (created && quarn_test::wait_for_page(view)) {
                // The result is not checked here: if a request stays away, the comparison after
                // run() shows which one.
                quarn_test::wait_until([&] {
                    std::lock_guard lock(mutex);
                    return requested.size() >= 3;
                });
                // The page assigns window.opened before it clicks the link, so the array exists by
                // the time the link's request has been counted.
                opened_results = quarn_test::run_in_page(view, "return JSON.stringify(window.opened);");
                // GTK may be used only on the main thread, so the worker has the windows counted
                // there.
                windows_after =
                    platform::tasks::run_on_main([] { return g_list_length(gtk_window_list_toplevels()); });
            }
            app.request_exit(0);
        }));
    });
    auto app = builder.build(quarn_test::test_manifest({{"/index.html", page}}));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->run(), 0);

    EXPECT_EQ(requested,
              (std::multiset<std::string>{"https://example.invalid/open", "asset://localhost/relative/path",
                                          "https://example.invalid/link"}));
    // window.open returns null to the script when no window is made, and the page's own window is
    // the only toplevel left to count.
    EXPECT_EQ(opened_results, "[null,null]");
    EXPECT_EQ(windows_after, 1u);
}
