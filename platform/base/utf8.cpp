/*
 * Checks, repairs, cuts and trims UTF-8 text held as raw bytes. One strict scanner decides what is
 * well formed, and validation, lossy decoding and the search for a cut point all step through the
 * input by its answer, so they agree on where sequences begin and end. Trimming uses simpler
 * helpers that trust the lead byte, which is why it needs valid input.
 */
#include "base/utf8.h"

#include <algorithm>
#include <cstdint>

namespace platform {

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `at`, or 0 when none starts there.
// On failure `consumed` is the length of the maximal subpart to replace.
size_t well_formed_length(std::string_view bytes, size_t at, size_t& consumed) {
    auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    const uint8_t lead = byte(at);
    consumed = 1;
    if (lead < 0x80)
        return 1;

    size_t length;
    // Only the second byte has a narrower range for some leads. E0 and F0 raise the minimum to
    // exclude overlong forms, ED lowers the maximum to exclude surrogates, and F4 lowers it to
    // stay within U+10FFFF.
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }

    for (size_t i = 1; i < length; ++i) {
        if (at + i >= bytes.size())
            return 0;
        const uint8_t next = byte(at + i);
        const uint8_t min = i == 1 ? low : 0x80;
        const uint8_t max = i == 1 ? high : 0xBF;
        if (next < min || next > max)
            return 0;
        // Counts only bytes accepted so far. For E2 82 41 it stops at 2, so the 41 is not
        // swallowed and is read next as a letter.
        consumed = i + 1;
    }
    return length;
}

// Joins the payload bits without checking them; the caller vouches for `length` bytes at `at`. E3
// 80 80 gives 3 << 12, which is U+3000.
char32_t decode_at(std::string_view text, size_t at, size_t length) {
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[at + i]); };
    switch (length) {
    case 1:
        return byte(0);
    case 2:
        return (char32_t(byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3:
        return (char32_t(byte(0) & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
        return (char32_t(byte(0) & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
               (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    }
}

// Meaningful only for the lead byte of valid text: a continuation byte would also yield 2.
size_t sequence_length(uint8_t lead) {
    if (lead < 0x80)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    return 4;
}

} // namespace

bool is_valid_utf8(std::string_view bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        size_t consumed;
        const size_t length = well_formed_length(bytes, at, consumed);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    // Runs of well-formed bytes are copied whole.
    size_t at = 0;
    // Bytes from `run` up to `at` are accepted but not yet copied. For 61 FF 62 the bad byte
    // flushes "a", adds the replacement and moves `run` to 2; the append after the loop adds "b".
    size_t run = 0;
    while (at < bytes.size()) {
        if (static_cast<uint8_t>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        size_t consumed;
        const size_t length = well_formed_length(bytes, at, consumed);
        if (length == 0) {
            text.append(bytes.substr(run, at - run));
            text += replacement_character;
            at += consumed;
            run = at;
        } else {
            at += length;
        }
    }
    text.append(bytes.substr(run, at - run));
    return text;
}

size_t utf8_prefix_length(std::string_view bytes, size_t limit) {
    const size_t end = std::min(limit, bytes.size());
    const auto continuation = [&](size_t i) { return (static_cast<uint8_t>(bytes[i]) & 0xC0) == 0x80; };
    // Every byte that is not a continuation byte starts a sequence, and a
    // sequence is at most four bytes long: the one that may cross `end`
    // starts at one of the three bytes before it.
    if (end == bytes.size() ? end == 0 : !continuation(end))
        return end;
    size_t at = end;
    while (at > 0 && end - at < 3 && continuation(at - 1))
        --at;
    // Either only continuation bytes come before `end`, or three of them do. No sequence can then
    // cross `end`: a four-byte one holding those three finishes exactly there.
    if (at == 0 || end - at == 3)
        return end;
    // Steps onto the byte that is not a continuation byte, a sure sequence start to scan forward
    // from.
    --at;
    while (at < end) {
        size_t consumed;
        const size_t length = well_formed_length(bytes, at, consumed);
        const size_t step = length ? length : consumed;
        // The second test holds back a sequence that the input cuts short. With 61 E2 82 and a
        // limit of 3, the scan starts at 1, consumes 2 bytes and reaches the end of the input, so
        // the result is 1.
        if (at + step > end || (length == 0 && at + consumed == bytes.size()))
            return at;
        at += step;
    }
    return end;
}

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t length = sequence_length(static_cast<uint8_t>(text[begin]));
        if (begin + length > text.size() || !is_unicode_white_space(decode_at(text, begin, length)))
            break;
        begin += length;
    }
    size_t end = text.size();
    while (end > begin) {
        // Walks back to the lead byte. In 78 E3 80 80 it goes from 3 to 1, finds the three bytes
        // of U+3000 and moves `end` to 1.
        size_t start = end - 1;
        while (start > begin && (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80)
            --start;
        const size_t length = end - start;
        if (length != sequence_length(static_cast<uint8_t>(text[start])) ||
            !is_unicode_white_space(decode_at(text, start, length)))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

} // namespace platform
