/*
 * Exercises windows made through the application: their X11 properties, the order of close and
 * exit events, page views prepared before their window, and the moment a window appears relative
 * to its page's load. Each test builds an application under the watchdog and starts a scenario on
 * a worker, while run() occupies the test's own thread. Hooks and scenario leave their
 * observations in locals, which are compared after run() has returned. The worker reaches GTK
 * objects through run_on_main, but uses X11Probe directly.
 */
#include "deadline.h"
#include "desktop_session.h"
#include "page_probe.h"
#include "shell/application_builder.h"
#include "tasks/task_runtime.h"
#include "x11_probe.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <mutex>

using namespace platform::shell;
using platform::Result;
using platform::tasks::run_on_main;
using platform::tasks::spawn;

namespace {

class ShellWindow : public ::testing::Test {
  protected:
    // The worker's probe and the toolkit's main thread use Xlib at the same time, so this has to
    // happen before a test body builds its application.
    ShellWindow() { quarn_test::enable_x11_threads(); }
    quarn_test::DesktopSession session;
};

const std::map<std::string, std::string> pages{
    {"/index.html", "<!doctype html><title>page</title><p>hello</p>\n"}};

} // namespace

TEST_F(ShellWindow, WindowByLabelHasItsTitleSizesPlacementAndTheDefaultIcon) {
    // Filled in by the scenario on its worker and read by the test once run() has returned.
    struct Seen {
        Result<void> created = {}, duplicate = {}, bad_url = {}, bad_size = {};
        std::optional<quarn_test::X11Probe::WindowId> id;
        quarn_test::X11Probe::Size size;
        quarn_test::X11Probe::Point position;
        std::optional<quarn_test::X11Probe::Size> min_size;
        std::vector<std::uint32_t> icons;
        // Both start at the value that the checks below refuse, so a scenario that stops early
        // cannot pass them.
        bool found = false, missing_found = true;
        Result<void> unminimized = {}, shown = {}, focused = {};
    };
    Seen seen;
    std::vector<std::string> view_labels;

    ApplicationBuilder builder;
    builder.on_page_view_created(
        [&](WebKitWebView*, const std::string& label) { view_labels.push_back(label); });
    builder.on_setup([&](Application& app) {
        quarn_test::arm_watchdog(app);
        // Only seen is shared by reference; app is copied, because the hook's parameter is a
        // reference that the task must not depend on.
        ASSERT_TRUE(spawn("scenario", [&seen, app] {
            seen.created = app.create_window({.label = "main",
                                              .url = "asset://localhost/index.html",
                                              .title = "Shell Test Window",
                                              .inner_size = LogicalSize{640, 480},
                                              .min_inner_size = LogicalSize{320, 240},
                                              .placement = WindowPlacement::Centered});
            seen.duplicate = app.create_window({.label = "main", .url = "asset://localhost/index.html"});
            // The label "other" is free in both of these calls, so the address or the size is the
            // only possible reason for refusing them.
            seen.bad_url = app.create_window({.label = "other", .url = "no address at all"});
            seen.bad_size = app.create_window(
                {.label = "other", .url = "asset://localhost/", .inner_size = LogicalSize{0, 10}});

            quarn_test::X11Probe probe;
            seen.id = probe.wait_for_window("Shell Test Window");
            if (seen.id) {
                // The window can be found before it has its final size, so the size is polled. A
                // timeout is not reported here; the comparison after run() shows the size that was
                // left.
                quarn_test::wait_until([&] {
                    return probe.size(*seen.id) == quarn_test::X11Probe::Size{640, 480};
                });
                seen.size = probe.size(*seen.id);
                seen.position = probe.position(*seen.id);
                seen.min_size = probe.min_size(*seen.id);
                seen.icons = probe.icons(*seen.id);
            }
            auto window = app.window("main");
            seen.found = window.has_value();
            seen.missing_found = app.window("nope").has_value();
            if (window) {
                seen.unminimized = window->unminimize();
                seen.shown = window->show();
                seen.focused = window->focus("test_TIME0");
            }
            // A status of 7 proves that the run ended here: the watchdog would give 99, and an
            // ordinary end 0.
            app.request_exit(7);
        }));
    });
    auto app = builder.build(quarn_test::test_manifest(pages));
    ASSERT_TRUE(app) << app.error().message();
    EXPECT_EQ(app->run(), 7);

    EXPECT_TRUE(seen.created) << seen.created.error().message();
    ASSERT_FALSE(seen.duplicate);
    EXPECT_EQ(seen.duplicate.error().message(), "a window labelled \"main\" already exists");
    ASSERT_FALSE(seen.bad_url);
    EXPECT_EQ(seen.bad_url.error().message(), "invalid page address \"no address at all\"");
    ASSERT_FALSE(seen.bad_size);
    // The message gives width and height, so 0x10 stands for a width of 0 and a height of 10.
    EXPECT_EQ(seen.bad_size.error().message(), "invalid window size 0x10");
    // The three refused windows must not have created a page view; the hook has seen the first
    // window only.
    EXPECT_EQ(view_labels, std::vector<std::string>{"main"});

    ASSERT_TRUE(seen.id) << "no window titled \"Shell Test Window\" appeared";
    EXPECT_EQ(seen.size, (quarn_test::X11Probe::Size{640, 480}));
    // Works out to (640, 300) and relies on the session's screen being 1920 by 1080.
    EXPECT_EQ(seen.position, (quarn_test::X11Probe::Point{(1920 - 640) / 2, (1080 - 480) / 2}));
    ASSERT_TRUE(seen.min_size);
    EXPECT_EQ(*seen.min_size, (quarn_test::X11Probe::Size{320, 240}));

    // _NET_WM_ICON starts with the default icon: 32, 32, then ARGB pixels.
    ASSERT_GE(seen.icons.size(), 2u + 32 * 32);
    EXPECT_EQ(seen.icons[0], 32u);
    EXPECT_EQ(seen.icons[1], 32u);
    int mismatches = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const std::uint32_t rgba = quarn_test::test_icon_pixel(x, y);
            // Moves alpha from the lowest byte to the highest and the colours down by one: pixel
            // (1, 2) goes from 0x08104080 to 0x80081040.
            const std::uint32_t argb = (rgba & 0xff) << 24 | rgba >> 8;
            // The offset of 2 skips the width and height. Counting the differences gives one
            // failure for a wrong icon instead of up to 1024.
            mismatches += seen.icons[2 + y * 32 + x] != argb;
        }
    EXPECT_EQ(mismatches, 0);

    EXPECT_TRUE(seen.found);
    EXPECT_FALSE(seen.missing_found);
    EXPECT_TRUE(seen.unminimized);
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(seen.focused);
}

TEST_F(ShellWindow, CloseRequestReachesTheHooksAndTheFinalExitEventComesLast) {
    std::mutex mutex;
    std::vector<std::string> events; // in the order the hooks saw them
    auto record = [&](std::string text) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(text));
    };
    std::atomic<bool> closed = false;
    Result<void> focus_after_close = {};
    // Taken by the scenario while the window still exists and used after run(), when it no longer
    // does.
    std::optional<Window> stale;

    ApplicationBuilder builder;
    builder.on_window_event([&](const Window& window, const WindowEvent& event) {
        if (event.kind == WindowEventKind::CloseRequested) {
            record("close " + window.label());
            // Only the main window's close ends the application. The second window gets no close
            // request and goes away as part of the exit.
            if (window.label() == "main") {
                closed = true;
                window.app().request_exit(0);
            }
        } else if (event.kind == WindowEventKind::Destroyed) {
            record("destroyed " + window.label());
        }
    });
    builder.on_setup([&](Application& app) {
        quarn_test::arm_watchdog(app);
        record("setup");
        // A failed assertion in the scenario leaves just this lambda. Nothing then closes the main
        // window or requests the exit, so the watchdog ends the run with status 99 and the status
        // check fails as well.
        ASSERT_TRUE(spawn("scenario", [&, app] {
            ASSERT_TRUE(
                app.create_window({.label = "main", .url = "asset://localhost/", .title = "Close Main"}));
            ASSERT_TRUE(
                app.create_window({.label = "second", .url = "asset://localhost/", .title = "Second"}));
            // Fetched before the close is requested, since afterwards the label may no longer find
            // a window.
            stale = app.window("main");
            quarn_test::X11Probe probe;
            const auto id = probe.wait_for_window("Close Main");
            ASSERT_TRUE(id);
            // The scenario does not ask for the exit itself: the request has to travel through the
            // X server to the event hook, which does.
            probe.request_close(*id);
        }));
    });
    auto app = builder.build(quarn_test::test_manifest(pages));
    ASSERT_TRUE(app) << app.error().message();
    const int status = app->run([&](Application&, const RunEvent& event) {
        switch (event.kind) {
        case RunEventKind::Ready:
            record("ready");
            break;
        case RunEventKind::ExitRequested:
            record("exit requested " + std::to_string(event.exit_status));
            break;
        case RunEventKind::Exit:
            record("exit " + std::to_string(event.exit_status));
            break;
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(closed);
    // The exit is announced while both windows still exist, and both are destroyed before the
    // final exit event. A "close second" here would mean that the exit had been turned into a
    // close request for the other window.
    EXPECT_EQ(events, (std::vector<std::string>{"setup", "ready", "close main", "exit requested 0",
                                                "destroyed main", "destroyed second", "exit 0"}));
    // The handle outlives its window; using it then is an error, not a crash.
    ASSERT_TRUE(stale);
    auto focus = stale->focus();
    ASSERT_FALSE(focus);
    EXPECT_EQ(focus.error().message(), "no window labelled \"main\"");
}

TEST_F(ShellWindow, PreparedPageViewIsTheOneTheWindowShows) {
    // Every created view is kept, so a window that made a view of its own instead of taking the
    // prepared one shows up as a second entry.
    std::vector<std::pair<WebKitWebView*, std::string>> created;
    GtkWidget* shown = nullptr;
    const auto data_dir = session.home() / "engine-data";

    ApplicationBuilder builder;
    builder.on_page_view_created([&](WebKitWebView* view, const std::string& label) {
        // Before the first load: nothing has been requested yet.
        EXPECT_EQ(webkit_web_view_get_uri(view), nullptr);
        created.emplace_back(view, label);
    });
    builder.on_setup([&](Application& app) {
        quarn_test::arm_watchdog(app);
        // Done in the setup hook, before the scenario is spawned, so the view exists by the time
        // create_window asks for the same label and data directory.
        ASSERT_TRUE(app.prepare_page_view("main", data_dir));
        ASSERT_TRUE(spawn("scenario", [&, app] {
            auto made = app.create_window({.label = "main",
                                           .url = "asset://localhost/",
                                           .title = "Prepared",
                                           .data_directory = data_dir});
            EXPECT_TRUE(made);
            run_on_main([&] {
                // Each step frees the node just visited and goes on with the rest, so the list is
                // released by the end of the loop. The window is found by its title, and its
                // direct child is the widget to compare.
                for (GList* l = gtk_window_list_toplevels(); l; l = g_list_delete_link(l, l))
                    if (const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
                        title && std::string(title) == "Prepared")
                        shown = gtk_bin_get_child(GTK_BIN(l->data));
            });
            app.request_exit(0);
        }));
    });
    auto app = builder.build(quarn_test::test_manifest(pages));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->run(), 0);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].second, "main");
    // Only the addresses are compared. The widgets may be gone once run() has returned, so neither
    // pointer is followed.
    EXPECT_EQ(static_cast<void*>(created[0].first), static_cast<void*>(shown));
}

// With the engine already running, the window waits for its page to start
// loading before it is shown, so that the page's request is not held up by
// the window's first drawing; a page that never starts still gets its window.
TEST_F(ShellWindow, AWindowOnARunningEngineIsShownOnceItsPageStartsAndEvenWhenItNeverDoes) {
    struct Seen {
        // Atomic because the scenario polls it straight from its worker. The plain flags are set
        // in signal handlers on the main thread, and are read there or after run() has returned.
        std::atomic<bool> engine_running = false;
        bool mapped = false;
        bool mapped_before_page_started = false;
        bool page_started = false;
    };
    std::map<std::string, Seen> seen;
    // Both entries are made before anything runs. The hook looks them up with at(), the views keep
    // pointers to them, and the map does not change its structure while two threads use it.
    seen["loads"];
    seen["refused"];

    ApplicationBuilder builder;
    builder.on_page_view_created([&](WebKitWebView* view, const std::string& label) {
        auto& mine = seen.at(label);
        // The handlers below must be plain function pointers to pass through G_CALLBACK, so they
        // cannot capture; the view carries the pointer to its entry instead.
        g_object_set_data(G_OBJECT(view), "seen", &mine);
        g_signal_connect(view, "map", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                             static_cast<Seen*>(g_object_get_data(G_OBJECT(widget), "seen"))->mapped = true;
                         }),
                         nullptr);
        g_signal_connect(
            view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
                auto* mine = static_cast<Seen*>(g_object_get_data(G_OBJECT(v), "seen"));
                const std::string uri = webkit_web_view_get_uri(v);
                // A prepared view loads about:blank first. When that load has finished, the engine
                // is up, and the scenario may create the window.
                if (uri == "about:blank" && event == WEBKIT_LOAD_FINISHED)
                    mine->engine_running = true;
                // Only the first start of the real page counts. At that moment it is noted whether
                // the window was already mapped, which later events could no longer tell.
                if (uri != "about:blank" && event == WEBKIT_LOAD_STARTED && !mine->page_started) {
                    mine->page_started = true;
                    mine->mapped_before_page_started = mine->mapped;
                }
            }),
            nullptr);
        // For this label the navigation is refused before it starts, so load-changed never reports
        // a start for the real page.
        if (label == "refused")
            g_signal_connect(view, "decide-policy",
                             G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                            WebKitPolicyDecisionType type, gpointer) -> gboolean {
                                 if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
                                     return FALSE;
                                 auto* action = webkit_navigation_policy_decision_get_navigation_action(
                                     WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                                 const std::string uri =
                                     webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                                 // The blank page must pass, or engine_running would stay false
                                 // and the scenario would not get as far as testing the window.
                                 if (uri == "about:blank")
                                     return FALSE;
                                 webkit_policy_decision_ignore(decision);
                                 // TRUE tells WebKit that the decision has been made here; FALSE
                                 // in the branches above leaves it to the default handling.
                                 return TRUE;
                             }),
                             nullptr);
    });
    builder.on_setup([&](Application& app) {
        quarn_test::arm_watchdog(app);
        ASSERT_TRUE(spawn("scenario", [&, app] {
            for (const std::string label : {"loads", "refused"}) {
                EXPECT_TRUE(app.prepare_page_view(label, std::nullopt));
                // Creating the window any sooner would test a starting engine, not the running one
                // this case is about.
                EXPECT_TRUE(quarn_test::wait_until([&] { return seen.at(label).engine_running.load(); }))
                    << label;
                EXPECT_TRUE(app.create_window({.label = label, .url = "asset://localhost/index.html"}));
                // Both labels have to get past this wait. For "refused" it is the actual check
                // that the window appears although its page never starts.
                EXPECT_TRUE(quarn_test::wait_until([&] {
                    // mapped is a plain bool written on the main thread, so it is read there as
                    // well.
                    return run_on_main([&] { return seen.at(label).mapped; });
                })) << label;
            }
            app.request_exit(0);
        }));
    });
    auto app = builder.build(quarn_test::test_manifest(pages));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->run(), 0);
    EXPECT_TRUE(seen.at("loads").page_started);
    // Means something only together with the check before it, since the flag also stays false when
    // the page never starts.
    EXPECT_FALSE(seen.at("loads").mapped_before_page_started);
    // Confirms that the refusal worked; otherwise the window might have appeared simply because
    // its page had started.
    EXPECT_FALSE(seen.at("refused").page_started);
}
