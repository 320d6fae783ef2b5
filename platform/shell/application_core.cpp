/*
 * Owns the open windows and the main loop, and carries toolkit signals to the application's hooks.
 * create_window() joins a page view and a GTK window through one shared link, which names the
 * window and leads back to the core; signal handlers go through it to deliver() or
 * new_window_requested(). A window leaves the map in its destroy handler, on which the closing
 * loop in run() relies. exit() records the status and quits the loop, and run() then closes the
 * windows and sends the last event. All of this happens on the main thread.
 */
#include "shell/application_core.h"

#include "shell/window.h"

#include "base/gobject_ptr.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <exception>

namespace platform::shell::detail {

namespace {

// Ties a window's signal handlers to the application; kept alive by the
// objects it is attached to and cut off when the application goes away.
struct WindowLink {
    // Null once the core is being destroyed; handlers test it first.
    ApplicationCore* core;
    std::string label;
    // The geometry last reported. No window has a width of -1, so the first configure event is
    // reported as a resize.
    int x = -1, y = -1, width = -1, height = -1;
};

WindowLink* attach_link(gpointer object, const std::shared_ptr<WindowLink>& link) {
    // Each object owns a shared pointer on the heap, deleted with the object, so the link lasts
    // until both view and window are gone.
    g_object_set_data_full(G_OBJECT(object), "platform-shell-window", new std::shared_ptr<WindowLink>(link),
                           [](gpointer data) { delete static_cast<std::shared_ptr<WindowLink>*>(data); });
    return link.get();
}

WindowLink* link_of(gpointer object) {
    auto* link = static_cast<std::shared_ptr<WindowLink>*>(
        g_object_get_data(G_OBJECT(object), "platform-shell-window"));
    return link ? link->get() : nullptr;
}

// Hooks run inside callbacks from C code, which an exception must not unwind through, so it is
// logged and stops here.
template <typename F> void guarded(const char* what, F&& hook) {
    try {
        hook();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s failed: %s\n", what, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s failed\n", what);
    }
}

// A window whose page engine is already running is shown once its page has
// started loading: realizing and first drawing a window keeps the main thread
// busy for a while, and the engine needs the main thread to let the page's
// request go out. Shown anyway after this long, for a page that never starts.
constexpr guint show_at_the_latest_ms = 500;
constexpr const char* show_pending_key = "platform-shell-show-pending";

void show_if_pending(GtkWidget* window) {
    if (!g_object_get_data(G_OBJECT(window), show_pending_key))
        return;
    // Cleared before showing, because the load signal comes several times for one page and the
    // timer may follow.
    g_object_set_data(G_OBJECT(window), show_pending_key, nullptr);
    gtk_widget_show_all(window);
}

void on_page_started(WebKitWebView*, WebKitLoadEvent, gpointer window) {
    show_if_pending(GTK_WIDGET(window));
}

gboolean on_page_failed(WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer window) {
    show_if_pending(GTK_WIDGET(window));
    // FALSE lets the engine go on to show its own error page.
    return FALSE;
}

void show_when_page_starts(GtkWindow* window, WebKitWebView* view) {
    g_object_set_data(G_OBJECT(window), show_pending_key, GINT_TO_POINTER(1));
    // Tied to the window as well, so the handlers are dropped if it is finalized before the view.
    g_signal_connect_object(view, "load-changed", G_CALLBACK(on_page_started), window, G_CONNECT_DEFAULT);
    g_signal_connect_object(view, "load-failed", G_CALLBACK(on_page_failed), window, G_CONNECT_DEFAULT);
    // The timer may fire after the window is gone; the weak reference then yields null. When it
    // yields the window, the adopted reference keeps it alive for the call.
    auto* weak = new GWeakRef;
    g_weak_ref_init(weak, window);
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, show_at_the_latest_ms,
        [](gpointer data) -> gboolean {
            auto alive = adopt_gobject(static_cast<GObject*>(g_weak_ref_get(static_cast<GWeakRef*>(data))));
            if (alive)
                show_if_pending(GTK_WIDGET(alive.get()));
            return G_SOURCE_REMOVE;
        },
        weak,
        [](gpointer data) {
            g_weak_ref_clear(static_cast<GWeakRef*>(data));
            delete static_cast<GWeakRef*>(data);
        });
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* link = static_cast<WindowLink*>(data);
    if (link->core)
        link->core->deliver(link->label, {WindowEventKind::CloseRequested});
    // FALSE lets GTK go on and destroy the window, which leads to on_destroy().
    return FALSE;
}

void on_destroy(GtkWidget* window, gpointer data) {
    // A window closed before it was shown stays hidden.
    g_object_set_data(G_OBJECT(window), show_pending_key, nullptr);
    auto* link = static_cast<WindowLink*>(data);
    if (!link->core)
        return;
    // Forgotten first, so that the hook finds the label free and can open a new window under it.
    link->core->forget_window(link->label);
    link->core->deliver(link->label, {WindowEventKind::Destroyed});
}

gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer data) {
    auto* link = static_cast<WindowLink*>(data);
    if (link->core)
        link->core->deliver(link->label, {event->in ? WindowEventKind::Focused : WindowEventKind::Unfocused});
    return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* link = static_cast<WindowLink*>(data);
    if (!link->core)
        return FALSE;
    // A window at 800x600 that is dragged keeps its size and yields a Moved event alone. The new
    // values are stored before the hook runs, so a nested event compares with them.
    if (event->width != link->width || event->height != link->height) {
        link->width = event->width;
        link->height = event->height;
        link->core->deliver(link->label, {WindowEventKind::Resized, 0, 0, event->width, event->height});
    }
    if (event->x != link->x || event->y != link->y) {
        link->x = event->x;
        link->y = event->y;
        link->core->deliver(link->label, {WindowEventKind::Moved, event->x, event->y});
    }
    return FALSE;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WindowLink* link = link_of(view);
    if (link && link->core)
        link->core->new_window_requested(
            link->label, webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    // The engine opens nothing itself; what happens with the address is up to the window's
    // handler.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
    WindowLink* link = link_of(view);
    if (link && link->core)
        link->core->new_window_requested(
            link->label, webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    return nullptr;
}

Result<void> check_size(const char* what, const std::optional<LogicalSize>& size) {
    // An absent size passes; 800x0 is refused.
    if (size && (size->width <= 0 || size->height <= 0))
        return fail(Error(std::string("invalid ") + what + " " + std::to_string(size->width) + "x" +
                          std::to_string(size->height)));
    return {};
}

} // namespace

ApplicationCore::ApplicationCore(ApplicationManifest manifest_value,
                                 std::shared_ptr<StateRegistry> state_value)
    : manifest(std::make_shared<const ApplicationManifest>(std::move(manifest_value))),
      state(std::move(state_value)) {}

ApplicationCore::~ApplicationCore() {
    for (auto& [label, open] : windows) {
        // Cutting the link first makes on_destroy() return early. Otherwise it would erase from
        // the map during this loop and call shared_from_this() on a core that no shared pointer
        // owns any more.
        if (WindowLink* link = link_of(open.window))
            link->core = nullptr;
        gtk_widget_destroy(GTK_WIDGET(open.window));
    }
}

Result<void> ApplicationCore::create_window(WindowOptions options) {
    tasks::expect_main_thread();
    // Everything is checked before the engine is asked for a view, so a refused request leaves
    // nothing behind.
    if (finished)
        return fail(Error("the application has ended"));
    if (options.label.empty())
        return fail(Error("a window needs a label"));
    if (windows.contains(options.label))
        return fail(Error("a window labelled \"" + options.label + "\" already exists"));
    if (!g_uri_is_valid(options.url.c_str(), G_URI_FLAGS_NONE, nullptr))
        return fail(Error("invalid page address \"" + options.url + "\""));
    if (auto valid = check_size("window size", options.inner_size); !valid)
        return valid;
    if (auto valid = check_size("minimum window size", options.min_inner_size); !valid)
        return valid;

    auto [view, engine_running] = engine->view_for(options.label, options.data_directory);
    auto link = std::make_shared<WindowLink>(WindowLink{this, options.label});
    attach_link(view.get(), link);
    g_signal_connect(view.get(), "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view.get(), "create", G_CALLBACK(on_create), nullptr);
    // Loaded after the signals are connected, so that the handlers see its navigations, and before
    // the window is built, so that the request is under way early.
    webkit_web_view_load_uri(view.get(), options.url.c_str());

    GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, options.title.c_str());
    if (options.inner_size)
        gtk_window_set_default_size(window, options.inner_size->width, options.inner_size->height);
    if (options.min_inner_size) {
        GdkGeometry geometry{};
        geometry.min_width = options.min_inner_size->width;
        geometry.min_height = options.min_inner_size->height;
        gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    if (options.placement == WindowPlacement::Centered)
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (!manifest->identifier.empty())
        set_desktop_id(window, manifest->identifier);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view.get()));

    // Handlers get a plain pointer; the window's own share of the link keeps it valid while the
    // window exists.
    WindowLink* raw = attach_link(window, link);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), raw);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), raw);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus), raw);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus), raw);
    g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), raw);

    // Entered before showing, since showing can raise events whose hooks look the window up.
    windows[options.label] = OpenWindow{window, std::move(options.on_new_window)};
    // An engine that is still starting takes longer than the window's first
    // drawing, which then costs nothing: show at once.
    if (engine_running)
        show_when_page_starts(window, view.get());
    else
        gtk_widget_show_all(GTK_WIDGET(window));
    return {};
}

GtkWindow* ApplicationCore::find_window(const std::string& label) const {
    tasks::expect_main_thread();
    const auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.window;
}

void ApplicationCore::forget_window(const std::string& label) {
    tasks::expect_main_thread();
    windows.erase(label);
}

void ApplicationCore::deliver(const std::string& label, const WindowEvent& event) {
    tasks::expect_main_thread();
    if (window_event)
        guarded("window event hook", [&] { window_event(Window(shared_from_this(), label), event); });
}

void ApplicationCore::new_window_requested(const std::string& label, const char* uri) {
    tasks::expect_main_thread();
    // Addresses that are not absolute URLs are refused before anyone sees them.
    if (!uri || !g_uri_is_valid(uri, G_URI_FLAGS_NONE, nullptr))
        return;
    const auto it = windows.find(label);
    if (it == windows.end() || !it->second.on_new_window)
        return;
    // A copy, because the handler may close its window, which erases the map entry and the stored
    // handler with it.
    NewWindowHandler handler = it->second.on_new_window;
    guarded("new-window handler", [&] { handler(uri); });
}

void ApplicationCore::exit(int status) {
    tasks::expect_main_thread();
    if (exit_status)
        return;
    // Stored before the hook runs, so that an exit requested from the hook returns above. Without
    // a loop yet, the status waits for run().
    exit_status = status;
    if (on_run_event && running_app)
        guarded("run event hook", [&] { on_run_event(*running_app, {RunEventKind::ExitRequested, status}); });
    if (loop)
        g_main_loop_quit(loop.get());
}

int ApplicationCore::run(Application& app, RunEventHook hook) {
    tasks::expect_main_thread();
    on_run_event = std::move(hook);
    running_app = &app;
    running = true;
    loop.reset(g_main_loop_new(nullptr, FALSE));

    // The setup hook runs inside the loop, so that work it hands to the main
    // thread from elsewhere is served at once.
    if (!exit_status) {
        // Reached when no exit was requested earlier; otherwise setup and Ready are skipped and
        // the windows close at once.
        g_idle_add_full(
            G_PRIORITY_HIGH,
            [](gpointer data) -> gboolean {
                auto* core = static_cast<ApplicationCore*>(data);
                if (core->setup)
                    guarded("setup hook", [&] { core->setup(*core->running_app); });
                // Ready is sent even when the setup hook failed or has requested an exit.
                if (core->on_run_event)
                    guarded("run event hook",
                            [&] { core->on_run_event(*core->running_app, {RunEventKind::Ready}); });
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        g_main_loop_run(loop.get());
    }

    // Set before the windows close, so that a Destroyed hook cannot open another and keep the loop
    // below going.
    finished = true;
    // begin() is taken anew each round: destroying a window erases its entry, and its hook may
    // close others.
    while (!windows.empty())
        gtk_widget_destroy(GTK_WIDGET(windows.begin()->second.window));
    if (on_run_event)
        guarded("run event hook", [&] { on_run_event(app, {RunEventKind::Exit, *exit_status}); });
    running = false;
    // app belongs to the caller, so the pointer must not outlive this call.
    running_app = nullptr;
    on_run_event = nullptr;
    return *exit_status;
}

} // namespace platform::shell::detail
