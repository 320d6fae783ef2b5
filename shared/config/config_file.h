#pragma once

#include "base/result.h"
#include "config/config_error.h"
#include "config/file_config.h"

#include <filesystem>
#include <optional>
#include <string>

namespace quarn::config {

// Reads and parses the document at `path`; nothing for no path. Anything
// but a regular file of at most max_config_file_size bytes, a file that
// cannot be read and one that is not UTF-8 are ReadConfig, a bad document
// ParseConfig. Never blocks on a FIFO or device.
platform::Result<std::optional<FileConfig>, ConfigError>
load_config_file(const std::optional<std::filesystem::path>& path);

// Parses `content`, already read from `path`, with the same errors.
platform::Result<FileConfig, ConfigError> parse_config_document(const std::filesystem::path& path,
                                                                const std::string& content);

} // namespace quarn::config
