#pragma once

#include <string>
#include <string_view>

namespace platform::url {

// The code points of text, ill-formed UTF-8 replaced by U+FFFD first.
std::u32string to_code_points(std::string_view text);

// Appends the UTF-8 form of a code point (not a surrogate) to out.
void append_utf8(std::string& out, char32_t code_point);
std::string to_utf8(std::u32string_view code_points);

constexpr bool is_ascii_digit(char32_t c) {
    return c >= '0' && c <= '9';
}
constexpr bool is_ascii_alpha(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_ascii_alphanumeric(char32_t c) {
    return is_ascii_digit(c) || is_ascii_alpha(c);
}
constexpr bool is_ascii_hex_digit(char32_t c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr char32_t to_ascii_lower(char32_t c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}
constexpr int hex_value(char32_t c) {
    if (is_ascii_digit(c))
        return int(c - '0');
    return int(to_ascii_lower(c) - 'a') + 10;
}

} // namespace platform::url
