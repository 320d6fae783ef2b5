#include "shell/bridge/native_facilities.h"

#include "base/gobject_ptr.h"

#include <gio/gio.h>

namespace platform::shell::bridge_facilities {

Result<void> open_url(const std::string& url) {
    GError* raw = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw)) {
        GErrorPtr error(raw);
        return fail(Error(error ? error->message : "could not open the URL"));
    }
    return {};
}

Result<void> reveal_item(const std::string&) {
    return fail(Error("revealing files is not available yet"));
}

Result<void> show_message(const std::string&, const std::string&) {
    return fail(Error("message dialogs are not available yet"));
}

Result<std::optional<std::string>> choose_save_path(const std::string&) {
    return fail(Error("save dialogs are not available yet"));
}

Result<std::optional<std::vector<std::string>>> choose_open_paths(const std::string&, PickKind, PickCount) {
    return fail(Error("open dialogs are not available yet"));
}

} // namespace platform::shell::bridge_facilities
