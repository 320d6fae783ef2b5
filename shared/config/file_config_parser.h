#pragma once

#include "base/result.h"
#include "config/config_error.h"
#include "config/file_config.h"

#include <string>
#include <string_view>

namespace quarn::config {

// Parses a configuration document and binds it strictly: any name the
// document format does not know, or a value of the wrong type, rejects the
// whole document. Failures are ParseConfig errors naming `display_path`.
platform::Result<FileConfig, ConfigError> parse_file_config(std::string_view text,
                                                            const std::string& display_path);

} // namespace quarn::config
