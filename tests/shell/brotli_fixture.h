#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quarn_test {

// `text` compressed with Brotli, for building asset tables in tests.
std::vector<std::uint8_t> brotli_compress(std::string_view text);

} // namespace quarn_test
