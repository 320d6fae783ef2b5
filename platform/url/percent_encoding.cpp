/*
 * Encodes code points by way of their UTF-8 bytes, testing each byte against a set, and decodes in
 * a single pass over raw bytes. in_set defines the sets; append_percent_encoded applies one to a
 * single code point, and percent_encode repeats that over a string.
 */
#include "url/percent_encoding.h"

#include "url/code_points.h"

#include <cstdint>

namespace platform::url {

namespace {

bool in_set(uint8_t byte, EncodeSet set) {
    // Controls, DEL and non-ASCII bytes belong to whichever set is asked for, so encoded output is
    // printable ASCII.
    if (byte < 0x20 || byte > 0x7E)
        return true;
    const char c = char(byte);
    switch (set) {
    case EncodeSet::c0_control:
        return false;
    case EncodeSet::fragment:
        return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::query:
        return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::special_query:
        return in_set(byte, EncodeSet::query) || c == '\'';
    case EncodeSet::path:
        return in_set(byte, EncodeSet::query) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
    case EncodeSet::userinfo:
        return in_set(byte, EncodeSet::path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
               (c >= '[' && c <= ']') || c == '|';
    case EncodeSet::component:
        // The range from '$' to '&' takes in '%', which the other sets leave out: with those an
        // existing "%20" passes through unchanged, with component it becomes "%2520".
        return in_set(byte, EncodeSet::userinfo) || (c >= '$' && c <= '&') || c == '+' || c == ',';
    }
    return true;
}

} // namespace

void append_percent_encoded(std::string& out, char32_t code_point, EncodeSet set) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string bytes;
    append_utf8(bytes, code_point);
    for (char ch : bytes) {
        const auto byte = static_cast<uint8_t>(ch);
        // U+00E9 becomes the bytes C3 A9 and is written as "%C3%A9".
        if (in_set(byte, set)) {
            out.push_back('%');
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 0xF]);
        } else {
            out.push_back(ch);
        }
    }
}

std::string percent_encode(std::u32string_view code_points, EncodeSet set) {
    std::string out;
    out.reserve(code_points.size());
    for (char32_t c : code_points)
        append_percent_encoded(out, c, set);
    return out;
}

std::string percent_decode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The bound keeps both digits inside the input, so "%4" at the end is copied. Decoded
        // bytes are not scanned again: "%2541" gives "%41".
        if (bytes[i] == '%' && i + 2 < bytes.size() && is_ascii_hex_digit(char32_t(bytes[i + 1])) &&
            is_ascii_hex_digit(char32_t(bytes[i + 2]))) {
            out.push_back(char(hex_value(char32_t(bytes[i + 1])) * 16 + hex_value(char32_t(bytes[i + 2]))));
            i += 2;
        } else {
            out.push_back(bytes[i]);
        }
    }
    return out;
}

} // namespace platform::url
