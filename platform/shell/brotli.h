#pragma once

#include "base/result.h"

#include <cstdint>
#include <span>
#include <string>

namespace platform::shell {

// Decodes a complete Brotli stream (RFC 7932). Damaged or truncated input is
// an error, never a partial result.
Result<std::string> brotli_decode(std::span<const std::uint8_t> compressed);

} // namespace platform::shell
