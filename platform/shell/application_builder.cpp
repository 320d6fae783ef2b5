/*
 * Gathers hooks, shared state and settings, and turns them into an application core with a started
 * toolkit. build() fills the core with the hooks first, then claims the single instance, starts
 * GTK, sets the icon and creates the page engine; a failed step returns its error. The callbacks
 * it makes refer to the core weakly, and the returned handle shares its ownership.
 */
#include "shell/application_builder.h"

#include "base/gobject_ptr.h"
#include "shell/application_core.h"
#include "shell/bridge/page_bridge.h"
#include "shell/end_process.h"

#include <gtk/gtk.h>

#include <cstdio>

namespace platform::shell {

namespace {

Result<void> set_default_window_icon(const RgbaImage& icon) {
    // An icon with no size and no pixels means that none was given, which is no error.
    if (icon.width == 0 && icon.height == 0 && icon.pixels.empty())
        return {};
    // Four bytes a pixel, so 32x32 needs 4096. The product is taken in size_t, so that a large
    // icon does not wrap in 32 bits.
    const std::size_t expected = std::size_t(icon.width) * icon.height * 4;
    if (icon.width == 0 || icon.height == 0 || icon.pixels.size() != expected)
        return fail(Error("default window icon: " + std::to_string(icon.width) + "x" +
                          std::to_string(icon.height) + " RGBA needs " + std::to_string(expected) +
                          " bytes, got " + std::to_string(icon.pixels.size())));
    // The bytes are not copied: the pixels must stay in place as long as the icon is used. They
    // live in the manifest, which the core holds.
    const GBytesPtr bytes(g_bytes_new_static(icon.pixels.data(), icon.pixels.size()));
    auto pixbuf = adopt_gobject(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width), int(icon.height), int(icon.width) * 4));
    gtk_window_set_default_icon(pixbuf.get());
    return {};
}

PageViewHook attach_page_bridge(BridgeSettings settings) {
    auto bridge = std::make_shared<PageBridge>(std::move(settings));
    // std::function copies its callable, so the copies share one bridge. A failed attach is logged
    // and the view goes on without a bridge.
    return [bridge](WebKitWebView* view, const std::string& label) {
        if (const auto attached = bridge->attach(view, label); !attached)
            std::fprintf(stderr, "page bridge: %s\n", attached.error().message().c_str());
    };
}

} // namespace

ApplicationBuilder::ApplicationBuilder() : m_state(std::make_shared<StateRegistry>()) {}

ApplicationBuilder& ApplicationBuilder::single_instance(HandOverHook on_hand_over) {
    m_on_hand_over = std::move(on_hand_over);
    return *this;
}

ApplicationBuilder& ApplicationBuilder::page_bridge(BridgeSettings settings) {
    m_bridge_settings = std::move(settings);
    return *this;
}

ApplicationBuilder& ApplicationBuilder::on_setup(SetupHook hook) {
    m_setup = std::move(hook);
    return *this;
}

ApplicationBuilder& ApplicationBuilder::on_window_event(WindowEventHook hook) {
    m_window_event = std::move(hook);
    return *this;
}

ApplicationBuilder& ApplicationBuilder::on_page_view_created(PageViewHook hook) {
    m_page_view_hooks.push_back(std::move(hook));
    return *this;
}

Result<Application> ApplicationBuilder::build(ApplicationManifest manifest) {
    auto core = std::make_shared<detail::ApplicationCore>(std::move(manifest), m_state);
    core->setup = m_setup;
    core->window_event = m_window_event;
    // The bridge goes first, so it is attached by the time the application's own hooks see the
    // view.
    if (m_bridge_settings)
        core->page_view_hooks.push_back(attach_page_bridge(std::move(*m_bridge_settings)));
    core->page_view_hooks.insert(core->page_view_hooks.end(), m_page_view_hooks.begin(),
                                 m_page_view_hooks.end());
    // The core owns the engine that holds the callback below; a strong pointer there would keep
    // the core alive for ever.
    std::weak_ptr<detail::ApplicationCore> weak = core;

    // Before the toolkit starts, so that a second copy hands over and leaves
    // without paying for it.
    if (m_on_hand_over) {
        auto role = claim_single_instance(core->manifest->identifier,
                                          [weak, hook = *m_on_hand_over](const HandOver& h) {
                                              if (auto alive = weak.lock()) {
                                                  Application app(alive);
                                                  hook(app, h);
                                              }
                                          });
        if (!role)
            return fail(role.take_error());
        if (*role == InstanceRole::HandedOver)
            end_process(0);
    }

    // Both names are set before GTK starts; a program name that is already set is kept.
    if (!g_get_prgname() && !core->manifest->package.package_name.empty())
        g_set_prgname(core->manifest->package.package_name.c_str());
    if (!core->manifest->product_name.empty())
        g_set_application_name(core->manifest->product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr))
        return fail(Error("cannot open the display"));
    if (auto icon = set_default_window_icon(core->manifest->default_window_icon); !icon)
        return fail(icon.error());

    // The pointer shares ownership of the whole manifest while pointing at its assets, so the
    // table lives as long as the engine holds it.
    core->engine = std::make_unique<detail::PageEngine>(
        std::shared_ptr<const AssetTable>(core->manifest, &core->manifest->assets),
        [weak](WebKitWebView* view, const std::string& label) {
            if (auto alive = weak.lock())
                for (const auto& hook : alive->page_view_hooks)
                    hook(view, label);
        });
    return Application(core);
}

} // namespace platform::shell
