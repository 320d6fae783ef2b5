/*
 * Sets up what the page tests run in: one display for the whole program and, for each test, a
 * local web server, windows and a bridge. The server's replies and the web view's callbacks arrive
 * while pump_until turns the GLib main loop, so load, evaluate and click all wait through it.
 * evaluate runs script and brings its result back as JSON, and invoke and click build on that.
 * Callbacks hold plain pointers to the fixture or to locals of the waiting method, which is why
 * the order of connecting, waiting and tearing down matters.
 */
#include "page_fixture.h"

#include "deadline.h"
#include "desktop_driver.h"
#include "file_text.h"
#include "manifest/page_permissions.h"
#include "x11_probe.h"

#include <gdk/gdkx.h>

#include <sstream>

namespace bridge_test {

namespace {

int listen_on(SoupServer* server, const char* address) {
    GInetAddress* inet = g_inet_address_new_from_string(address);
    // Port 0 lets the system pick a free port, which is then read back from the server's own list
    // of addresses.
    GSocketAddress* socket_address = g_inet_socket_address_new(inet, 0);
    GError* error = nullptr;
    const gboolean listening =
        soup_server_listen(server, socket_address, static_cast<SoupServerListenOptions>(0), &error);
    g_object_unref(socket_address);
    g_object_unref(inet);
    // ADD_FAILURE marks the test as failed without leaving the function, so the caller goes on
    // with port 0.
    if (!listening) {
        ADD_FAILURE() << "cannot listen on " << address << ": " << error->message;
        g_error_free(error);
        return 0;
    }
    int port = 0;
    GSList* uris = soup_server_get_uris(server);
    // The server listens on more than one address, so the list can also hold the result of an
    // earlier call; the host tells which entry is the new one.
    for (GSList* it = uris; it; it = it->next) {
        auto* uri = static_cast<GUri*>(it->data);
        if (std::string(g_uri_get_host(uri)) == address)
            port = g_uri_get_port(uri);
    }
    // The caller owns the list as well as the URIs in it.
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    return port;
}

// Set before gtk_init, from where GTK takes it into the class name of its windows. wait_for_dialog
// searches by the same name, so both uses have to agree.
constexpr const char* kProgramName = "bridge-page-test";

} // namespace

quarn_test::DesktopSession& PageFixture::session() {
    // One display for the whole test program: GTK connects to it once.
    static auto* session = [] {
        auto* s = new quarn_test::DesktopSession();
        s->install_fake_browser();
        // Xlib wants its thread support set up before other Xlib calls, and gtk_init makes such
        // calls, so this has to come first.
        quarn_test::enable_x11_threads();
        g_set_prgname(kProgramName);
        gtk_init(nullptr, nullptr);
        return s;
    }();
    return *session;
}

void PageFixture::SetUp() {
    session();
    // The session outlives the single test, and tests compare the whole text of this file, so
    // lines left by the test before have to go.
    std::filesystem::remove(session().opened_urls_file());
    m_server = soup_server_new(nullptr, nullptr);
    // A null path makes this the handler for requests to all paths. Those that no test has served
    // get a 404.
    soup_server_add_handler(
        m_server, nullptr,
        [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
            auto* self = static_cast<PageFixture*>(data);
            const auto page = self->m_pages.find(path);
            if (page == self->m_pages.end()) {
                soup_server_message_set_status(message, 404, nullptr);
                return;
            }
            soup_server_message_set_status(message, 200, nullptr);
            // The text is copied into the message, so a later serve for the same path cannot
            // disturb a reply that is under way.
            soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY,
                                             page->second.data(), page->second.size());
            // Status and body are already set, so a paused reply needs nothing more than the
            // unpause in release_slow_pages. The lookup adds a false entry for a page that is not
            // slow.
            if (self->m_slow[path]) {
                soup_server_message_pause(message);
                self->m_held.push_back(message);
            }
        },
        this, nullptr);
    m_port = listen_on(m_server, "127.0.0.1");
    // A second loopback address plays the part of another host. It has a port of its own, since
    // each call asks for a free one.
    m_other_port = listen_on(m_server, "127.0.0.2");
}

void PageFixture::TearDown() {
    // Unpausing needs messages of a live server, so it comes before the disconnect below.
    release_slow_pages();
    for (GtkWidget* window : m_windows)
        gtk_widget_destroy(window);
    m_windows.clear();
    // The condition never holds, so this turns the loop for the full time. Events left over from
    // the destroyed windows can run while the bridge still exists.
    pump_until([] { return false; }, std::chrono::milliseconds(50));
    m_bridge.reset();
    soup_server_disconnect(m_server);
    g_object_unref(m_server);
}

void PageFixture::serve(const std::string& path, std::string html) {
    m_pages[path] = std::move(html);
}

void PageFixture::serve_slowly(const std::string& path, std::string html) {
    serve(path, std::move(html));
    m_slow[path] = true;
}

void PageFixture::release_slow_pages() {
    for (SoupServerMessage* message : m_held)
        soup_server_message_unpause(message);
    // Forgetting the slow paths too means that a page asked for again is sent at once.
    m_held.clear();
    m_slow.clear();
}

std::string PageFixture::loopback_url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}
std::string PageFixture::localhost_url(const std::string& path) const {
    return "http://localhost:" + std::to_string(m_port) + path;
}
std::string PageFixture::other_host_url(const std::string& path) const {
    return "http://127.0.0.2:" + std::to_string(m_other_port) + path;
}

void PageFixture::make_bridge(platform::shell::CommandTable commands) {
    platform::shell::BridgeSettings settings;
    // The script in invoke and the scripts in the tests look the bridge up under this name. The
    // three application values are what app.name, app.version and app.identifier answer, so the
    // expectations there have to change along with them.
    settings.global_name = "__quarnBridge";
    settings.application = {"Quarn", "0.1.3", "app.quarn.client"};
    settings.permissions = quarn::page_permission_table();
    settings.commands = std::move(commands);
    settings.own_asset_scheme = "asset";
    m_bridge = std::make_unique<platform::shell::PageBridge>(std::move(settings));
}

WebKitWebView* PageFixture::open_window(const std::string& label) {
    // An existing bridge is kept, so several windows of one test share it and its commands.
    if (!m_bridge)
        make_bridge();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), ("bridge-" + label).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    // The view is attached before its first load, so the first page already finds the bridge.
    auto attached = m_bridge->attach(view, label);
    EXPECT_TRUE(attached) << (attached ? "" : attached.error().message());
    gtk_widget_show_all(window);
    m_windows.push_back(window);
    // Pointer clicks need the window on screen, and window_id needs the X window behind it, which
    // exists only once the widget is realized.
    EXPECT_TRUE(pump_until([window] { return gtk_widget_get_mapped(window) != FALSE; }));
    return view;
}

void PageFixture::load(WebKitWebView* view, const std::string& url) {
    bool finished = false;
    // Connected before the load starts, so its end cannot be missed. The handler writes to the
    // local variable finished and has to be disconnected before this returns, even after a
    // timeout; EXPECT_TRUE carries on to that line where ASSERT_TRUE would leave.
    const gulong id = g_signal_connect(view, "load-changed",
                                       G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                                           // WebKit signals this after a failed load as well, so
                                           // finished means that the load is over, not that it
                                           // succeeded.
                                           if (event == WEBKIT_LOAD_FINISHED)
                                               *static_cast<bool*>(data) = true;
                                       }),
                                       &finished);
    webkit_web_view_load_uri(view, url.c_str());
    EXPECT_TRUE(pump_until([&] { return finished; })) << "page did not load: " << url;
    g_signal_handler_disconnect(view, id);
}

nlohmann::json PageFixture::evaluate(WebKitWebView* view, const std::string& body) {
    // The body becomes an async function, so it can use return and await, and a promise it returns
    // is waited for. The result travels as JSON text: an array of 1 and 2 arrives as [1,2].
    // JSON.stringify gives no text for undefined, so that is turned into null first.
    const std::string wrapped =
        "return (async () => {" + body + "})().then(v => JSON.stringify(v === undefined ? null : v));";
    struct Outcome {
        bool done = false;
        std::string text;
        std::string error;
    } outcome;
    // A null world name runs the script among the page's own globals, so it sees the same
    // window.__quarnBridge as the page does.
    webkit_web_view_call_async_javascript_function(
        view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* out = static_cast<Outcome*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                                    result, &error);
            if (value) {
                char* text = jsc_value_to_string(value);
                out->text = text;
                g_free(text);
                g_object_unref(value);
            } else {
                out->error = error->message;
                g_error_free(error);
            }
            out->done = true;
        },
        &outcome);
    EXPECT_TRUE(pump_until([&] { return outcome.done; })) << "script did not finish: " << body;
    EXPECT_EQ(outcome.error, "") << body;
    if (outcome.text.empty())
        return nullptr;
    // With exceptions switched off, text that does not parse gives a discarded value. That is
    // neither object, array nor number, so the type checks of the callers catch it.
    return nlohmann::json::parse(outcome.text, nullptr, false);
}

Answer PageFixture::invoke(WebKitWebView* view, const std::string& name, const nlohmann::json& args) {
    // A JSON string is also a JavaScript literal, so dump carries quotes and NUL characters in a
    // name to the page unchanged. Both outcomes of the promise become an object, so a rejected
    // call is not mistaken for a script that failed.
    const auto result = evaluate(view, "return window.__quarnBridge.invoke(" + nlohmann::json(name).dump() +
                                           ", " + args.dump() +
                                           ").then(v => ({ok: true, value: v === undefined ? null : v}),"
                                           " e => ({ok: false, error: String(e)}));");
    // evaluate gives null when the script failed or ran out of time; the caller then sees an
    // ordinary failed answer.
    if (!result.is_object())
        return {false, nullptr, "no answer"};
    if (result.value("ok", false))
        return {true, result["value"], ""};
    return {false, nullptr, result.value("error", "")};
}

bool PageFixture::pump_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + quarn_test::scaled(limit);
    // A periodic wake-up, so that conditions outside the loop (a file) are seen.
    const guint tick = g_timeout_add(
        10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    // Tested once before the loop, so a condition that already holds costs no waiting.
    bool held = condition();
    while (!held && std::chrono::steady_clock::now() < deadline) {
        // TRUE lets the iteration block until there is something to do. The timer sees to that
        // every 10 ms, so the deadline is also checked when nothing else happens.
        g_main_context_iteration(nullptr, TRUE);
        held = condition();
    }
    g_source_remove(tick);
    return held;
}

void PageFixture::click(WebKitWebView* view, const std::string& selector, const std::string& modifier) {
    // Finds the centre of the element: left 8, top 8, width 784 and height 60 give 400 and 38.
    // These are viewport coordinates, and they serve as window coordinates because the view is the
    // window's only child.
    const auto box =
        evaluate(view, "const r = document.querySelector(" + nlohmann::json(selector).dump() +
                           ").getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];");
    ASSERT_TRUE(box.is_array()) << selector;
    const auto xid = window_id(view);
    std::vector<std::string> argv = {"xdotool",
                                     "mousemove",
                                     "--sync",
                                     "--window",
                                     xid,
                                     std::to_string(static_cast<int>(box[0].get<double>())),
                                     std::to_string(static_cast<int>(box[1].get<double>()))};
    // One xdotool command moves, presses the modifier, clicks and releases, in this order. A
    // modifier that stayed down would alter the clicks that come after.
    if (!modifier.empty())
        argv.insert(argv.end(), {"keydown", modifier});
    argv.insert(argv.end(), {"click", "1"});
    if (!modifier.empty())
        argv.insert(argv.end(), {"keyup", modifier});
    // g_spawn_async takes an array of char pointers that ends in null. The pointers lead into the
    // strings of argv, so argv must not change from here on.
    std::vector<char*> raw;
    for (auto& arg : argv)
        raw.push_back(arg.data());
    raw.push_back(nullptr);
    GPid pid = 0;
    GError* error = nullptr;
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib would collect the child itself, and the watch below
    // could not tell when it exits.
    ASSERT_TRUE(g_spawn_async(nullptr, raw.data(), nullptr,
                              static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                              nullptr, nullptr, &pid, &error))
        << (error ? error->message : "");
    bool exited = false;
    g_child_watch_add(
        pid,
        [](GPid child, gint, gpointer data) {
            *static_cast<bool*>(data) = true;
            g_spawn_close_pid(child);
        },
        &exited);
    // The view must keep handling events while xdotool waits for them.
    ASSERT_TRUE(pump_until([&] { return exited; }));
}

std::string PageFixture::window_id(WebKitWebView* view) {
    GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view));
    // Written in decimal, as xdotool prints ids, so wait_for_dialog can compare the two as text.
    return std::to_string(GDK_WINDOW_XID(gtk_widget_get_window(window)));
}

std::string PageFixture::wait_for_dialog(const std::string& except, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + quarn_test::scaled(limit);
    // The deadline is tested after the search, so even a limit of zero searches once. The loop
    // does not turn the GTK main loop, so a longer wait belongs on another thread.
    do {
        std::istringstream ids(guard_test::xdotool({"search", "--onlyvisible", "--classname", kProgramName}));
        // The test's own window carries the same class name and shows up in the search, so except
        // leaves it out. An empty result means that no other window was found.
        for (std::string id; ids >> id;)
            if (id != except)
                return id;
    } while (std::chrono::steady_clock::now() < deadline);
    return "";
}

std::string PageFixture::opened_urls() const {
    // SetUp deletes this file, and a test that expects nothing to be opened compares the result
    // with an empty text.
    return quarn_test::read_file(session().opened_urls_file());
}

} // namespace bridge_test
