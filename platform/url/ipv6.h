#pragma once

#include "base/result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::url {

using Ipv6Address = std::array<uint16_t, 8>;

// The text between the brackets of an IPv6 host.
Result<Ipv6Address> parse_ipv6(std::u32string_view input);

// Lower-case hex pieces, the first longest run of two or more zero pieces
// compressed to "::"; without brackets.
std::string serialize_ipv6(const Ipv6Address& address);

} // namespace platform::url
