#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform::shell {

// The application's local data directory: the user's data home (XDG_DATA_HOME
// when it is an absolute path, else .local/share under the home directory)
// joined with the application identifier. Nothing when no home is known.
std::optional<std::filesystem::path> local_data_dir(std::string_view identifier);

// The application's cache directory: the user's cache home (XDG_CACHE_HOME
// when it is an absolute path, else .cache under the home directory) joined
// with the application identifier. Nothing when no home is known.
std::optional<std::filesystem::path> local_cache_dir(std::string_view identifier);

} // namespace platform::shell
