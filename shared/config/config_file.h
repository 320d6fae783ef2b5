#pragma once

#include "base/result.h"
#include "config/config_error.h"
#include "config/file_config.h"

#include <filesystem>
#include <optional>

namespace quarn::config {

// Reads and parses the document at `path`; nothing for no path. A file that
// cannot be read or is not UTF-8 is ReadConfig, a bad document ParseConfig.
platform::Result<std::optional<FileConfig>, ConfigError>
load_config_file(const std::optional<std::filesystem::path>& path);

} // namespace quarn::config
