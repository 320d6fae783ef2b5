#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn::config {

// The definitions of a ".env" file, in file order. Reading stops at the first
// malformed line; the definitions before it are kept.
struct DotenvContent {
    std::vector<std::pair<std::string, std::string>> definitions;
    // The 1-based line where reading stopped, when it did.
    std::optional<size_t> malformed_line;
};

// Reads KEY=VALUE lines: comments, "export " prefixes, single quotes (raw),
// double quotes (escapes \n \r \t \" \\), values over several lines, a
// leading byte-order mark. No expansion of variables or commands.
DotenvContent parse_dotenv(std::string_view text);

} // namespace quarn::config
