#include "shell/paths.h"

#include <glib.h>

namespace platform::shell {

std::optional<std::filesystem::path> local_data_dir(std::string_view identifier) {
    std::filesystem::path data_home;
    const char* xdg = g_getenv("XDG_DATA_HOME");
    if (xdg && g_path_is_absolute(xdg)) {
        data_home = xdg;
    } else {
        const char* home = g_getenv("HOME");
        if (!home || !*home)
            home = g_get_home_dir();
        if (!home || !*home)
            return std::nullopt;
        data_home = std::filesystem::path(home) / ".local/share";
    }
    return data_home / identifier;
}

} // namespace platform::shell
