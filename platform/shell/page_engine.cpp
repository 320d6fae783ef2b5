#include "shell/page_engine.h"

#include "shell/asset_scheme.h"

#include <webkit2/webkit2.h>

namespace platform::shell::detail {

namespace {

constexpr const char* engine_running_key = "platform-shell-engine-running";

void on_empty_page_loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    g_object_set_data(G_OBJECT(view), engine_running_key, GINT_TO_POINTER(1));
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_empty_page_loaded), nullptr);
}

} // namespace

PageEngine::PageEngine(std::shared_ptr<const AssetTable> assets, ViewCreated on_view_created)
    : m_assets(std::move(assets)), m_on_view_created(std::move(on_view_created)) {}

PageEngine::~PageEngine() = default;

WebKitWebContext* PageEngine::context_for(const std::optional<std::filesystem::path>& data_directory) {
    auto& context = m_contexts[data_directory];
    if (context)
        return context.get();
    if (data_directory) {
        const std::string dir = data_directory->string();
        auto manager = adopt_gobject(webkit_website_data_manager_new(
            "base-data-directory", dir.c_str(), "base-cache-directory", dir.c_str(), nullptr));
        // Cookies live in memory unless told otherwise; keep them with the rest.
        const std::string cookies = (*data_directory / "cookies.sqlite").string();
        webkit_cookie_manager_set_persistent_storage(
            webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
            WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        context = adopt_gobject(webkit_web_context_new_with_website_data_manager(manager.get()));
    } else {
        context = adopt_gobject(webkit_web_context_new());
    }
    // The window may be navigated to any page on the web: its web process
    // runs confined, with its own mount, process and network namespaces.
    // This must happen before the context starts its first web process.
    webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
    register_asset_scheme(context.get(), m_assets);
    return context.get();
}

GObjectPtr<WebKitWebView>
PageEngine::create_view(const std::string& label,
                        const std::optional<std::filesystem::path>& data_directory) {
    GtkWidget* widget = webkit_web_view_new_with_context(context_for(data_directory));
    auto view = GObjectPtr<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_ref_sink(widget)));
    if (m_on_view_created)
        m_on_view_created(view.get(), label);
    return view;
}

void PageEngine::prepare(const std::string& label,
                         const std::optional<std::filesystem::path>& data_directory) {
    m_prepared.reset();
    auto view = create_view(label, data_directory);
    // Starting WebKit's web process is most of a first page load: start it
    // now, with an empty document, instead of when the real page is
    // requested. (The network process starts with the context.)
    g_signal_connect(view.get(), "load-changed", G_CALLBACK(on_empty_page_loaded), nullptr);
    webkit_web_view_load_uri(view.get(), "about:blank");
    m_prepared = Prepared{label, data_directory, std::move(view)};
}

PageEngine::View PageEngine::view_for(const std::string& label,
                                      const std::optional<std::filesystem::path>& data_directory) {
    if (m_prepared && m_prepared->label == label && m_prepared->data_directory == data_directory) {
        View taken{std::move(m_prepared->view)};
        m_prepared.reset();
        g_signal_handlers_disconnect_by_func(taken.view.get(),
                                             reinterpret_cast<gpointer>(on_empty_page_loaded), nullptr);
        taken.engine_running = g_object_get_data(G_OBJECT(taken.view.get()), engine_running_key) != nullptr;
        return taken;
    }
    return {create_view(label, data_directory)};
}

} // namespace platform::shell::detail
