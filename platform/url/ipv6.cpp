/*
 * Turns the text of an IPv6 address into eight 16-bit pieces and back. The parser fills pieces
 * from the left, remembers where a "::" stood and, once the input is used up, moves the pieces
 * after it to the right end. The serializer first finds the zero run to shorten, then writes the
 * pieces.
 */
#include "url/ipv6.h"

#include "url/code_points.h"

#include <optional>
#include <utility>

namespace platform::url {

namespace {

Failure<Error> invalid() {
    return fail(Error("invalid IPv6 address"));
}

} // namespace

Result<Ipv6Address> parse_ipv6(std::u32string_view input) {
    Ipv6Address address{};
    size_t piece = 0;
    std::optional<size_t> compress;
    size_t pointer = 0;
    // Reading past the end gives 0, so lookahead needs no bounds check; at_end tells a real U+0000
    // from the end.
    auto at = [&](size_t i) -> char32_t { return i < input.size() ? input[i] : 0; };
    auto at_end = [&] { return pointer >= input.size(); };

    if (at(pointer) == ':') {
        if (at(pointer + 1) != ':')
            return invalid();
        pointer += 2;
        // The gap counts as one zero piece, and compress holds the index just after it.
        compress = ++piece;
    }
    while (!at_end()) {
        // All eight pieces are filled here; without this stop the writes below would run past the
        // array.
        if (piece == 8)
            return invalid();
        if (at(pointer) == ':') {
            if (compress)
                return invalid();
            ++pointer;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        size_t length = 0;
        while (length < 4 && !at_end() && is_ascii_hex_digit(at(pointer))) {
            value = value * 16 + unsigned(hex_value(at(pointer)));
            ++pointer;
            ++length;
        }
        if (at(pointer) == '.' && !at_end()) {
            if (length == 0)
                return invalid();
            // The digits were read as hex, so go back and read them again as decimal. The four
            // numbers need two pieces, hence a start at index 6 or lower.
            pointer -= length;
            if (piece > 6)
                return invalid();
            int numbers_seen = 0;
            while (!at_end()) {
                if (numbers_seen > 0) {
                    if (at(pointer) == '.' && numbers_seen < 4)
                        ++pointer;
                    else
                        return invalid();
                }
                if (at_end() || !is_ascii_digit(at(pointer)))
                    return invalid();
                std::optional<unsigned> ipv4_piece;
                while (!at_end() && is_ascii_digit(at(pointer))) {
                    const unsigned number = unsigned(at(pointer) - '0');
                    // A digit after a leading 0 is refused, so "01" fails while "0" passes.
                    if (!ipv4_piece)
                        ipv4_piece = number;
                    else if (*ipv4_piece == 0)
                        return invalid();
                    else
                        ipv4_piece = *ipv4_piece * 10 + number;
                    if (*ipv4_piece > 255)
                        return invalid();
                    ++pointer;
                }
                // Two numbers share a piece: 1.2 gives 1 * 0x100 + 2 = 0x0102. The index moves on
                // after the second and the fourth.
                address[piece] = uint16_t(address[piece] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece;
            }
            if (numbers_seen != 4)
                return invalid();
            break;
        }
        // Something has to follow a single colon, so "1:" fails; "1::" gets past because its
        // second colon is still unread.
        if (!at_end() && at(pointer) == ':') {
            ++pointer;
            if (at_end())
                return invalid();
        } else if (!at_end()) {
            return invalid();
        }
        address[piece] = uint16_t(value);
        ++piece;
    }

    if (compress) {
        // swaps is the number of pieces read after the gap. For "1::2", compress is 2 and piece is
        // 3, so one swap trades address[2] with the zero in address[7].
        size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return invalid();
    }
    return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
    std::optional<size_t> compress;
    size_t best_length = 1;
    for (size_t i = 0; i < 8;) {
        size_t run = 0;
        while (i + run < 8 && address[i + run] == 0)
            ++run;
        if (run > best_length) {
            best_length = run;
            compress = i;
        }
        i += run == 0 ? 1 : run;
    }

    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    bool ignore_zero = false;
    for (size_t i = 0; i < 8; ++i) {
        if (ignore_zero && address[i] == 0)
            continue;
        ignore_zero = false;
        if (compress == i) {
            // Past index 0 the previous piece has already written one colon, so a second completes
            // the "::".
            out += i == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned nibble = (address[i] >> shift) & 0xF;
            if (nibble != 0 || started || shift == 0) {
                out.push_back(digits[nibble]);
                started = true;
            }
        }
        if (i != 7)
            out.push_back(':');
    }
    return out;
}

} // namespace platform::url
