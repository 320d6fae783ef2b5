#pragma once

#include <string>
#include <string_view>

namespace platform {

// True when the bytes are well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, every ill-formed sequence replaced by U+FFFD. A
// sequence is replaced by its maximal subpart, one U+FFFD each, as the
// Unicode Standard recommends (and the WHATWG Encoding Standard requires).
std::string decode_utf8_lossy(std::string_view bytes);

// True when the code point has the Unicode White_Space property.
bool is_unicode_white_space(char32_t code_point);

// The text without leading and trailing White_Space characters. The input
// must be valid UTF-8.
std::string_view trim_unicode_white_space(std::string_view text);

} // namespace platform
