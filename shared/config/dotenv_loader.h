#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quarn::config {

// The content of the ".env" file that the search from `start` finds: in
// `start`, else in the nearest parent directory that has one. A file that is
// not trusted (see FileOwnership::Trusted) is passed over as if absent, with a
// line on standard error: anyone may plant a file in a shared directory such
// as /tmp. Nothing when no file is found or the one found cannot be read.
std::optional<std::string> read_trusted_dotenv(const std::filesystem::path& start);

// The ".env" step: sets each variable of the file found from the current
// directory that the process environment does not have yet, even as an
// empty value. Must run before other threads exist.
void load_dotenv();

} // namespace quarn::config
