#pragma once

#include "base/result.h"
#include "config/config_error.h"
#include "config/file_config.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::config {

// A setting's value with surrounding Unicode white space removed; nothing
// when the value is absent, not valid UTF-8, or blank.
std::optional<std::string> non_empty(const std::optional<std::string>& value);

// Replaces a leading "~", "$HOME" or "${HOME}" (alone, or followed by "/")
// with `home`. Anything else, "~user" included, comes back unchanged.
std::filesystem::path expand_home_path(const std::filesystem::path& path, const std::filesystem::path& home);

// "1", "true", "yes" and "0", "false", "no", in any ASCII letter case.
platform::Result<bool, ConfigError> lookup_bool_value(std::string_view name, std::string_view text);

// A level word in any ASCII letter case.
platform::Result<LogLevel, ConfigError> parse_log_level(std::string_view text);

// A mode word in any ASCII letter case, after trimming; "all-medium" and
// "partial-medium" are accepted as older names of high and medium.
platform::Result<AgentReasoningMode, ConfigError> parse_agent_reasoning_mode(std::string_view text);

} // namespace quarn::config
