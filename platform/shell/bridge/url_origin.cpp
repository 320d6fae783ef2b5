#include "shell/bridge/url_origin.h"

#include <algorithm>
#include <cctype>

namespace platform::shell {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

int default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return -1;
}

bool is_scheme_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

} // namespace

std::string url_scheme(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return {};
    const auto scheme = url.substr(0, colon);
    if (!std::all_of(scheme.begin(), scheme.end(), is_scheme_char))
        return {};
    return lower(scheme);
}

std::optional<UrlOrigin> url_origin(std::string_view url) {
    UrlOrigin origin;
    origin.scheme = url_scheme(url);
    if (origin.scheme.empty())
        return std::nullopt;
    // Lowering the scheme keeps its length, so its size still locates the colon in the original
    // text.
    auto rest = url.substr(origin.scheme.size() + 1);
    if (!rest.starts_with("//"))
        return std::nullopt;
    rest.remove_prefix(2);
    auto authority = rest.substr(0, rest.find_first_of("/?#\\"));
    // The last "@" ends the user information, so what precedes it never counts as the host.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);

    std::string_view host = authority;
    std::string_view port;
    // An IPv6 address contains colons itself, so the port is looked for only after the closing
    // bracket: "[::1]:80" splits into "[::1]" and "80".
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(0, close + 1);
        const auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':')
                return std::nullopt;
            port = after.substr(1);
        }
    } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty() && origin.scheme != "file")
        return std::nullopt;
    origin.host = lower(host);

    if (port.empty()) {
        origin.port = default_port(origin.scheme);
        return origin;
    }
    // At most five digits reach std::stoi, so it cannot overflow; 99999 still converts and is then
    // refused by the range check.
    if (port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int number = std::stoi(std::string(port));
    if (number > 65535)
        return std::nullopt;
    origin.port = number;
    return origin;
}

} // namespace platform::shell
