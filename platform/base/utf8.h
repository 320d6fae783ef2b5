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

// The longest prefix of `bytes`, at most `limit` long, that ends between two
// sequences as decode_utf8_lossy sees them, so that decoding the prefix and
// the rest apart gives the same text as decoding them together. More bytes
// may follow `bytes`: a sequence its end cuts short counts as unfinished and
// stays out of the prefix. Shorter than `limit` by at most three bytes.
size_t utf8_prefix_length(std::string_view bytes, size_t limit);

// True when the code point has the Unicode White_Space property.
bool is_unicode_white_space(char32_t code_point);

// The text without leading and trailing White_Space characters. The input
// must be valid UTF-8.
std::string_view trim_unicode_white_space(std::string_view text);

} // namespace platform
