/*
 * Converts between UTF-8 and code points. Decoding first repairs the text, so the loop can trust
 * each lead byte to give the sequence length and needs no bounds checks on the trailing bytes.
 */
#include "url/code_points.h"

#include "base/utf8.h"

#include <cstdint>

namespace platform::url {

std::u32string to_code_points(std::string_view text) {
    const std::string valid = decode_utf8_lossy(text);
    std::u32string out;
    // The byte count is an upper bound, as each code point takes at least one byte.
    out.reserve(valid.size());
    for (size_t i = 0; i < valid.size();) {
        const auto lead = static_cast<uint8_t>(valid[i]);
        auto trail = [&](size_t k) { return char32_t(static_cast<uint8_t>(valid[i + k]) & 0x3F); };
        if (lead < 0x80) {
            out.push_back(lead);
            i += 1;
        } else if (lead < 0xE0) {
            out.push_back((char32_t(lead & 0x1F) << 6) | trail(1));
            i += 2;
        } else if (lead < 0xF0) {
            // For example, E2 82 AC gives 0x2000 | 0x80 | 0x2C, which is U+20AC.
            out.push_back((char32_t(lead & 0x0F) << 12) | (trail(1) << 6) | trail(2));
            i += 3;
        } else {
            out.push_back((char32_t(lead & 0x07) << 18) | (trail(1) << 12) | (trail(2) << 6) | trail(3));
            i += 4;
        }
    }
    return out;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        // For example, U+00E9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

std::string to_utf8(std::u32string_view code_points) {
    std::string out;
    // Exact for ASCII only; other text makes the string grow.
    out.reserve(code_points.size());
    for (char32_t c : code_points)
        append_utf8(out, c);
    return out;
}

} // namespace platform::url
