#pragma once

#include "base/result.h"

#include <string>
#include <string_view>

namespace platform::url {

// UTS #46 ToASCII as URLs use it: nontransitional, bidi and joiner checks on,
// no STD3 rules, no hyphen or DNS length checks. The domain is UTF-8; the
// result is ASCII and never empty.
Result<std::string> domain_to_ascii(std::string_view domain);

} // namespace platform::url
