#pragma once

#include "base/result.h"

#include <string>
#include <string_view>

namespace platform::url {

enum class HostKind {
    // Hosts of special schemes: domains (through IDNA), IPv4 and IPv6.
    domain,
    // Hosts of other schemes: kept as written, percent-encoded, or IPv6.
    opaque,
};

// The serialized host: a lower-case ASCII domain, a dotted-decimal IPv4
// address, a bracketed IPv6 address, or an opaque host.
Result<std::string> parse_host(std::u32string_view input, HostKind kind);

} // namespace platform::url
