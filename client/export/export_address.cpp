/*
 * Decides where an export may be fetched from, applying one rule to a given address and to the
 * target of a redirect.
 */
#include "export/export_address.h"

namespace quarn {

bool is_local_export_address(const platform::url::Url& address) {
    if (address.scheme() != "http")
        return false;
    std::string host = address.hostname();
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

platform::Result<std::string> follow_local_redirect(const std::string& from, const std::string& location) {
    auto base = platform::url::Url::parse(from);
    if (!base)
        return platform::fail(base.take_error());
    auto next = platform::url::Url::parse(location, &*base);
    if (!next)
        return platform::fail(platform::Error("invalid redirect address: " + next.error().message()));
    if (!is_local_export_address(*next))
        return platform::fail(platform::Error("redirected away from the local service: " + next->href()));
    return next->href();
}

} // namespace quarn
