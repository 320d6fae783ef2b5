/*
 * Builds the table of shell operations that the page may call. The names stand in one constant
 * array per facility; page_permission_table walks the arrays and files each name with a fresh set
 * of the grants that page_grants makes. A name that is in no array gets no entry. To allow or
 * withdraw an operation, edit its array; to change which pages hold the operations, edit
 * page_grants.
 */
#include "manifest/page_permissions.h"

#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace quarn {

namespace {

using platform::shell::GrantOrigin;
using platform::shell::PermissionGrant;

// What the page may call, by facility. Everything else the shell offers
// (changing, creating or closing windows, creating or navigating page views,
// running programs, files, opening paths) is in no grant and so refused.
constexpr std::string_view kApplication[] = {
    "app.name",         "app.version",         "app.identifier",
    "app.package_kind", "app.shell_version",   "app.supports_multiple_windows",
    "app.add_listener", "app.remove_listener",
};
constexpr std::string_view kEvents[] = {"event.emit", "event.emit_to", "event.listen", "event.unlisten"};
constexpr std::string_view kImages[] = {"image.from_rgba", "image.from_bytes", "image.from_path",
                                        "image.rgba", "image.size"};
constexpr std::string_view kMenus[] = {
    "menu.new",
    "menu.new_default",
    "menu.append",
    "menu.prepend",
    "menu.insert",
    "menu.remove",
    "menu.remove_at",
    "menu.items",
    "menu.get",
    "menu.text",
    "menu.set_text",
    "menu.is_enabled",
    "menu.set_enabled",
    "menu.is_checked",
    "menu.set_checked",
    "menu.set_icon",
    "menu.set_accelerator",
    "menu.popup",
    "menu.set_as_app_menu",
    "menu.set_as_window_menu",
    "menu.set_as_help_menu",
    "menu.set_as_windows_menu",
};
constexpr std::string_view kPaths[] = {
    "path.resolve_directory", "path.resolve",  "path.normalize", "path.join",
    "path.dirname",           "path.basename", "path.extname",   "path.is_absolute"};
// A facility with a single operation still gets an array, so that the loop in
// page_permission_table can treat it like the others.
constexpr std::string_view kResources[] = {"resources.close"};
constexpr std::string_view kTray[] = {
    "tray.new",
    "tray.get_by_id",
    "tray.remove_by_id",
    "tray.set_icon",
    "tray.set_icon_as_template",
    "tray.set_icon_with_as_template",
    "tray.set_menu",
    "tray.set_title",
    "tray.set_tooltip",
    "tray.set_visible",
    "tray.set_show_menu_on_left_click",
    "tray.set_temp_dir_path",
};
constexpr std::string_view kPageViews[] = {"webview.list", "webview.position", "webview.size",
                                           "webview.toggle_devtools"};
// Queries about windows, monitors and the cursor, apart from the last entry,
// window.toggle_maximize, which acts on the window.
constexpr std::string_view kWindows[] = {
    "window.list",
    "window.title",
    "window.theme",
    "window.scale_factor",
    "window.inner_position",
    "window.outer_position",
    "window.inner_size",
    "window.outer_size",
    "window.is_fullscreen",
    "window.is_maximized",
    "window.is_minimized",
    "window.is_focused",
    "window.is_decorated",
    "window.is_resizable",
    "window.is_maximizable",
    "window.is_minimizable",
    "window.is_closable",
    "window.is_visible",
    "window.is_enabled",
    "window.is_always_on_top",
    "window.current_monitor",
    "window.primary_monitor",
    "window.available_monitors",
    "window.monitor_from_point",
    "window.cursor_position",
    "window.activity_name",
    "window.scene_identifier",
    "window.toggle_maximize",
};
constexpr std::string_view kDialogs[] = {"dialog.message", "dialog.open", "dialog.save"};
// The one facility here that also has a scope list; page_permission_table adds it under the key
// "opener".
constexpr std::string_view kOpener[] = {"opener.open_url", "opener.reveal_item"};

} // namespace

std::vector<PermissionGrant> page_grants() {
    // The window name has to stay the same text as main_window_label. If only one of them changes,
    // the grants name a window that the client does not open.
    const auto in_main = [](GrantOrigin origin, std::string pattern) {
        return PermissionGrant{origin, std::move(pattern), {"main"}, {}, std::nullopt};
    };
    return {
        in_main(GrantOrigin::OwnAssets, ""),
        in_main(GrantOrigin::Remote, "http://127.0.0.1:*"),
        in_main(GrantOrigin::Remote, "http://localhost:*"),
    };
}

platform::shell::PagePermissionTable page_permission_table() {
    platform::shell::PagePermissionTable table;
    using Facility = std::span<const std::string_view>;
    // The arrays differ in length and therefore in type; viewing each as a span lets one loop
    // cover them. A new array has no effect until it is listed here.
    for (const Facility facility :
         {Facility(kApplication), Facility(kEvents), Facility(kImages), Facility(kMenus), Facility(kPaths),
          Facility(kResources), Facility(kTray), Facility(kPageViews), Facility(kWindows), Facility(kDialogs),
          Facility(kOpener)})
        for (const auto operation : facility)
            table.allowed.emplace(operation, page_grants());
    table.scopes.emplace("opener",
                         platform::shell::ScopeLists{{"mailto:*", "tel:*", "http://*", "https://*"}, {}});
    return table;
}

} // namespace quarn
