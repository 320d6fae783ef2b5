#include "shell/paths.h"

#include <glib.h>

namespace platform::shell {

namespace {

// The directory an XDG variable names when it is an absolute path, else
// `fallback` under the home directory; nothing when no home is known.
std::optional<std::filesystem::path> xdg_directory(const char* variable, const char* fallback) {
    const char* xdg = g_getenv(variable);
    if (xdg && g_path_is_absolute(xdg))
        return std::filesystem::path(xdg);
    const char* home = g_getenv("HOME");
    if (!home || !*home)
        home = g_get_home_dir();
    if (!home || !*home)
        return std::nullopt;
    return std::filesystem::path(home) / fallback;
}

} // namespace

std::optional<std::filesystem::path> local_data_dir(std::string_view identifier) {
    auto data_home = xdg_directory("XDG_DATA_HOME", ".local/share");
    if (!data_home)
        return std::nullopt;
    return *data_home / identifier;
}

std::optional<std::filesystem::path> local_cache_dir(std::string_view identifier) {
    auto cache_home = xdg_directory("XDG_CACHE_HOME", ".cache");
    if (!cache_home)
        return std::nullopt;
    return *cache_home / identifier;
}

} // namespace platform::shell
