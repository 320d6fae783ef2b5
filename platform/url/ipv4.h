#pragma once

#include "base/result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::url {

// True when the last label of an ASCII domain is a number, which makes the
// whole domain an IPv4 address (or a failure, if it is not a valid one).
bool ends_in_a_number(std::string_view domain);

// Accepts one to four parts, each decimal, octal (leading 0) or hex (0x).
Result<uint32_t> parse_ipv4(std::string_view input);

std::string serialize_ipv4(uint32_t address);

} // namespace platform::url
