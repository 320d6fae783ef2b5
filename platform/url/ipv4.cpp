#include "url/ipv4.h"

#include "url/code_points.h"

#include <optional>
#include <vector>

namespace platform::url {

namespace {

// Anything above 2^32 is out of range however large it is; clamping keeps
// long digit runs from overflowing.
constexpr uint64_t too_large = uint64_t(1) << 33;

// The prefix picks the radix and is then dropped. A bare "0x" leaves no digits and so reads as 0,
// while a lone "0" is too short for the octal case and stays decimal.
std::optional<uint64_t> parse_number(std::string_view part) {
    if (part.empty())
        return std::nullopt;
    unsigned radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    uint64_t value = 0;
    for (char ch : part) {
        const auto c = char32_t(static_cast<unsigned char>(ch));
        const bool valid = radix == 16   ? is_ascii_hex_digit(c)
                           : radix == 10 ? is_ascii_digit(c)
                                         : (c >= '0' && c <= '7');
        if (!valid)
            return std::nullopt;
        value = value * radix + unsigned(hex_value(c));
        if (value > too_large)
            value = too_large;
    }
    return value;
}

// The result has at least one element, even for empty input, so callers may use back() unchecked.
std::vector<std::string_view> split_on_dots(std::string_view input) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t dot = input.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(input.substr(start));
            return parts;
        }
        parts.push_back(input.substr(start, dot - start));
        start = dot + 1;
    }
}

} // namespace

bool ends_in_a_number(std::string_view domain) {
    auto parts = split_on_dots(domain);
    // One trailing dot is dropped, so "1.2.3.4." counts as numeric; an empty domain does not.
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    bool all_digits = !last.empty();
    for (char c : last)
        all_digits = all_digits && is_ascii_digit(char32_t(static_cast<unsigned char>(c)));
    return all_digits || parse_number(last).has_value();
}

Result<uint32_t> parse_ipv4(std::string_view input) {
    auto parts = split_on_dots(input);
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return fail(Error("IPv4 address has more than four parts"));

    std::vector<uint64_t> numbers;
    for (std::string_view part : parts) {
        const auto number = parse_number(part);
        if (!number)
            return fail(Error("invalid IPv4 address"));
        numbers.push_back(*number);
    }
    for (size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255)
            return fail(Error("IPv4 address part out of range"));
    }
    // The last part fills the bytes the earlier ones leave: its limit is 2^8 with four parts, 2^24
    // with two and 2^32 when it stands alone.
    const uint64_t limit = uint64_t(1) << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit)
        return fail(Error("IPv4 address out of range"));

    uint64_t address = numbers.back();
    // Part 0 goes to the top byte: "1.2.3" gives (1 << 24) + (2 << 16) + 3, which serializes as
    // 1.2.0.3.
    for (size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    return uint32_t(address);
}

std::string serialize_ipv4(uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift > 0)
            out.push_back('.');
    }
    return out;
}

} // namespace platform::url
