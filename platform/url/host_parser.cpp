/*
 * Turns the host part of a URL into its serialized form. Brackets select IPv6 for either kind of
 * host; after that, opaque hosts are only checked and percent-encoded, while domains are
 * percent-decoded, converted to ASCII, checked and finally tested for being an IPv4 address.
 */
#include "url/host_parser.h"

#include "base/utf8.h"
#include "url/code_points.h"
#include "url/idna.h"
#include "url/ipv4.h"
#include "url/ipv6.h"
#include "url/percent_encoding.h"

namespace platform::url {

namespace {

bool is_forbidden_host_code_point(char32_t c) {
    switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
        return true;
    default:
        return false;
    }
}

// Stricter than the opaque set: a percent sign left after decoding, the remaining control
// characters and DEL are refused too.
bool is_forbidden_domain_code_point(char32_t c) {
    return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

Result<std::string> parse_opaque_host(std::u32string_view input) {
    for (char32_t c : input) {
        if (is_forbidden_host_code_point(c))
            return fail(Error("forbidden character in host"));
    }
    return percent_encode(input, EncodeSet::c0_control);
}

} // namespace

Result<std::string> parse_host(std::u32string_view input, HostKind kind) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']')
            return fail(Error("unclosed IPv6 address"));
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address)
            return fail(address.take_error());
        return "[" + serialize_ipv6(*address) + "]";
    }
    if (kind == HostKind::opaque)
        return parse_opaque_host(input);
    if (input.empty())
        return fail(Error("empty host"));

    // Decoding comes before the ASCII conversion so that escaped letters are normalised as well:
    // "%41.com" becomes "A.com" and then "a.com".
    const std::string domain = decode_utf8_lossy(percent_decode(to_utf8(input)));
    auto ascii = domain_to_ascii(domain);
    if (!ascii)
        return fail(ascii.take_error());
    // Checked on the converted name, because decoding can bring in a delimiter: "a%2Fb" has turned
    // into "a/b" by now and fails here.
    for (char c : *ascii) {
        if (is_forbidden_domain_code_point(char32_t(static_cast<unsigned char>(c))))
            return fail(Error("forbidden character in host"));
    }
    // Once the name ends in a number, a failed IPv4 parse is an error and does not fall back to a
    // domain.
    if (ends_in_a_number(*ascii)) {
        auto address = parse_ipv4(*ascii);
        if (!address)
            return fail(address.take_error());
        return serialize_ipv4(*address);
    }
    return std::move(*ascii);
}

} // namespace platform::url
