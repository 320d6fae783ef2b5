#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::config {

// Reads one environment variable: its raw bytes, or nothing when unset.
// Resolution reads variables only through such a function, so it can be
// given a fixed set instead of the process environment.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The home directory recorded for the current user in the user database.
using UserHomeLookup = std::function<std::optional<std::filesystem::path>()>;

EnvLookup process_env_lookup();
UserHomeLookup user_database_home_lookup();

} // namespace quarn::config
