#pragma once

#include <string_view>

namespace quarn::config {

// The document "quarn.prod.toml" as it was when the program was built; read
// when no configuration file is found.
std::string_view built_in_document();

inline constexpr std::string_view built_in_document_name = "quarn.prod.toml";

} // namespace quarn::config
