/*
 * Holds the table of the operation names the shell knows, with the arguments each one takes, and
 * looks names up in it. The table is built and sorted on first use and then only read, so lookups
 * can use a binary search. Names that exist but have no implementation here are in it too, which
 * lets the router answer "not supported" rather than "not found".
 */
#include "shell/bridge/operation_catalogue.h"

#include <algorithm>
#include <vector>

namespace platform::shell {

namespace {

using enum ArgumentType;
using enum Presence;

// Operations without an implementation on this platform, by facility.
constexpr std::string_view kNotSupported[] = {
    // application
    "app.package_kind",
    "app.supports_multiple_windows",
    "app.add_listener",
    "app.remove_listener",
    // images
    "image.from_rgba",
    "image.from_bytes",
    "image.from_path",
    "image.rgba",
    "image.size",
    // menus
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
    // paths
    "path.resolve_directory",
    "path.resolve",
    "path.normalize",
    "path.join",
    "path.dirname",
    "path.basename",
    "path.extname",
    "path.is_absolute",
    // native resources
    "resources.close",
    // tray icons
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
    // page views
    "webview.list",
    "webview.position",
    "webview.size",
    "webview.toggle_devtools",
    "webview.create",
    "webview.navigate",
    "webview.set_zoom",
    "webview.set_background_color",
    "webview.clear_browsing_data",
    // windows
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
    "window.set_title",
    "window.set_size",
    "window.set_position",
    "window.minimize",
    "window.maximize",
    "window.unmaximize",
    "window.show",
    "window.hide",
    "window.set_focus",
    "window.close",
    "window.create",
    "window.destroy",
    // the system opener
    "opener.open_path",
    // child processes
    "process.spawn",
    "process.spawn_sidecar",
    "process.write_stdin",
    "process.kill",
    "process.shell_open",
    // files
    "fs.read_file",
    "fs.write_file",
    "fs.read_dir",
    "fs.remove",
    "fs.exists",
};

std::vector<OperationInfo> build_catalogue() {
    // The schemas guard the code that runs the operations. `run_operation` reads `event`,
    // `handler`, `id`, `target`, `url` and `path` with `at`, which throws on a missing key, so
    // those must not become optional here without a change there. `handler` is an integer because
    // the entry point has replaced the page's function with a number. The extra value in the
    // `opener.open_url` row makes the router compare the address with the facility's scope; a row
    // without it gets no such check.
    std::vector<OperationInfo> catalogue = {
        {"app.name", Operation::AppName, {}},
        {"app.version", Operation::AppVersion, {}},
        {"app.identifier", Operation::AppIdentifier, {}},
        {"app.shell_version", Operation::AppShellVersion, {}},
        {"event.listen", Operation::EventListen, {{"event", String}, {"handler", Integer}}},
        {"event.unlisten", Operation::EventUnlisten, {{"event", String}, {"id", Integer}}},
        {"event.emit", Operation::EventEmit, {{"event", String}, {"payload", Any, Optional}}},
        {"event.emit_to",
         Operation::EventEmitTo,
         {{"target", String}, {"event", String}, {"payload", Any, Optional}}},
        {"dialog.message", Operation::DialogMessage, {{"message", String}, {"title", String, Optional}}},
        {"dialog.open",
         Operation::DialogOpen,
         {{"title", String, Optional}, {"directory", Boolean, Optional}, {"multiple", Boolean, Optional}}},
        {"dialog.save",
         Operation::DialogSave,
         {{"defaultPath", String, Optional}, {"title", String, Optional}}},
        {"opener.open_url", Operation::OpenerOpenUrl, {{"url", String}}, ScopedArgument::OpenerUrl},
        {"opener.reveal_item", Operation::OpenerRevealItem, {{"path", String}}},
    };
    // These rows carry an empty schema that is not consulted: the router refuses them before it
    // looks at arguments. To implement one, take its name out of the list above, add a row with
    // its schema and handle its operation in `run_operation`; left in both places, the name would
    // occur twice.
    for (const auto name : kNotSupported)
        catalogue.push_back({name, Operation::NotSupported, {}});
    // `find_operation` depends on this order. The rows above are grouped by facility and the
    // unsupported names are appended behind them, so `app.add_listener` has to move in front of
    // `app.identifier`. Names must be unique: the sort is not stable, so it would be open which of
    // two equal ones is found.
    std::sort(catalogue.begin(), catalogue.end(),
              [](const OperationInfo& a, const OperationInfo& b) { return a.name < b.name; });
    return catalogue;
}

} // namespace

std::span<const OperationInfo> operation_catalogue() {
    // Initialised once, even when several threads arrive together, and never changed afterwards.
    // Spans and row pointers handed out therefore stay valid while the program runs, and a route
    // can keep one without owning it.
    static const std::vector<OperationInfo> catalogue = build_catalogue();
    return catalogue;
}

const OperationInfo* find_operation(std::string_view name) {
    const auto catalogue = operation_catalogue();
    // Finds the first row whose name is not less than the wanted one. For `event.emit` that is the
    // row itself, since a prefix sorts before the longer `event.emit_to`; for the unknown
    // `event.emi` it is also `event.emit`.
    const auto it =
        std::lower_bound(catalogue.begin(), catalogue.end(), name,
                         [](const OperationInfo& info, std::string_view n) { return info.name < n; });
    // The bound alone proves no match, so the name is compared as well. A name behind the last row
    // gives the end, which must not be read.
    return it != catalogue.end() && it->name == name ? &*it : nullptr;
}

// The part before the first dot: `opener.open_url` gives `opener`, the key under which the router
// looks for a scope. Without a dot `find` returns `npos` and the whole name comes back. The result
// is a view into the argument and lasts no longer than that text.
std::string_view facility_of(std::string_view operation_name) {
    return operation_name.substr(0, operation_name.find('.'));
}

} // namespace platform::shell
