#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::shell {

// The part of a URL that carries rights: scheme, host and port. Path, query
// and fragment never do, because a page can rewrite them with
// history.pushState.
struct UrlOrigin {
    std::string scheme; // lower case
    std::string host;   // lower case; IPv6 addresses keep their brackets
    int port = -1;      // the explicit port, else the scheme's default, else -1

    bool operator==(const UrlOrigin&) const = default;
};

// The origin of a URL in the serialised form the page engine reports
// (scheme "://" authority ...). Nothing for URLs without an authority
// ("about:blank", "mailto:x") or with a malformed one.
std::optional<UrlOrigin> url_origin(std::string_view url);

// The scheme of any URL, lower case; empty when the text has none.
std::string url_scheme(std::string_view url);

} // namespace platform::shell
