/*
 * Decides whether a page may run an operation by matching the caller against permission grants.
 * decide_access and decide_grants sort the page into own assets or remote by its URL's scheme,
 * then look for a grant of that kind whose origin and labels fit; decide_access checks the denials
 * first, and they win. When no grant fits, the answer is a refusal. judged_page_url yields the URL
 * to judge by, or an empty one, which both decisions refuse.
 */
#include "shell/bridge/access_policy.h"

#include "shell/bridge/url_origin.h"

#include <algorithm>

namespace platform::shell {

bool glob_match(std::string_view pattern, std::string_view text) {
    // Greedy matching with one back-tracking point, linear in practice and
    // never recursive, so hostile text cannot blow the stack.
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        // The star is tested before the literal comparison, so a `*` in the text cannot use up a
        // star of the pattern. At first it stands for nothing, and `resume` marks where its share
        // of the text ends.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // The latest star takes in one more character and matching restarts behind it. For
            // "a*c" on "abcc", the first "c" matches at 2 but leaves text over, so the star grows
            // to "bc" and the "c" at 3 completes the match.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // Stars left over match the empty text, so "ab*" accepts "ab"; any other remainder means the
    // text ended too early.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool remote_pattern_matches(std::string_view pattern, std::string_view url) {
    const auto page = url_origin(url);
    const auto separator = pattern.find("://");
    if (!page || separator == std::string_view::npos)
        return false;
    const auto scheme = url_scheme(pattern);
    if (scheme != page->scheme)
        return false;
    auto authority = pattern.substr(separator + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));

    std::string_view host = authority, port;
    const auto bracket = authority.rfind(']');
    const auto colon = authority.rfind(':');
    // Colons inside the brackets of an IPv6 address do not start a port: "[::1]" stays whole,
    // while "[::1]:8080" splits behind the bracket.
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host != "*") {
        // The pattern's host goes through the same parser as the page's URL, so both sides are
        // compared in the form url_origin gives them. A host it cannot parse matches nothing.
        const auto expected_host = url_origin(scheme + "://" + std::string(host));
        if (!expected_host || expected_host->host != page->host)
            return false;
    }
    if (port == "*")
        return true;
    // The host "x" is only a filler that makes a parsable URL. A pattern without a port thus gets
    // whatever port url_origin reports for a URL of that scheme that names none.
    const auto expected_port = url_origin(scheme + "://x" + (port.empty() ? "" : ":" + std::string(port)));
    return expected_port && expected_port->port == page->port;
}

bool scope_allows(const ScopeLists& scope, std::string_view value) {
    const auto matches = [value](const std::string& pattern) { return glob_match(pattern, value); };
    // An empty allow list lets nothing through, and a value matching both lists is refused.
    return std::any_of(scope.allow.begin(), scope.allow.end(), matches) &&
           std::none_of(scope.deny.begin(), scope.deny.end(), matches);
}

namespace {

bool origin_matches(const PermissionGrant& grant, const Caller& caller, GrantOrigin page_kind) {
    if (grant.origin != page_kind)
        return false;
    // Own assets need no pattern; for remote pages the grant's pattern must also match the URL.
    return page_kind == GrantOrigin::OwnAssets ||
           remote_pattern_matches(grant.remote_pattern, caller.page_url);
}

bool grant_applies(const PermissionGrant& grant, const Caller& caller, GrantOrigin page_kind) {
    if (!origin_matches(grant, caller, page_kind))
        return false;
    const auto label_matches = [](const std::vector<std::string>& patterns, const std::string& label) {
        return std::any_of(patterns.begin(), patterns.end(),
                           [&](const std::string& pattern) { return glob_match(pattern, label); });
    };
    // One matching label is enough, from either list. A grant with both lists empty applies to no
    // caller.
    return label_matches(grant.windows, caller.window_label) ||
           label_matches(grant.page_views, caller.page_view_label);
}

bool any_grant_applies(const std::map<std::string, std::vector<PermissionGrant>>& grants,
                       std::string_view operation, const Caller& caller, GrantOrigin page_kind) {
    const auto entry = grants.find(std::string(operation));
    if (entry == grants.end())
        return false;
    return std::any_of(entry->second.begin(), entry->second.end(),
                       [&](const PermissionGrant& grant) { return grant_applies(grant, caller, page_kind); });
}

} // namespace

namespace {

GrantOrigin page_kind_of(const Caller& caller, std::string_view own_asset_scheme) {
    return url_scheme(caller.page_url) == own_asset_scheme ? GrantOrigin::OwnAssets : GrantOrigin::Remote;
}

} // namespace

Access decide_access(const PagePermissionTable& table, std::string_view operation, const Caller& caller,
                     std::string_view own_asset_scheme) {
    if (caller.page_url.empty())
        return Access::Refused;
    const auto page_kind = page_kind_of(caller, own_asset_scheme);

    // A denial only needs a matching origin, whatever the window.
    if (const auto denied = table.denied.find(std::string(operation)); denied != table.denied.end()) {
        if (std::any_of(denied->second.begin(), denied->second.end(), [&](const PermissionGrant& grant) {
                return origin_matches(grant, caller, page_kind);
            }))
            return Access::Refused;
    }
    return any_grant_applies(table.allowed, operation, caller, page_kind) ? Access::Allowed : Access::Refused;
}

Access decide_grants(const std::vector<PermissionGrant>& grants, const Caller& caller,
                     std::string_view own_asset_scheme) {
    if (caller.page_url.empty())
        return Access::Refused;
    const auto page_kind = page_kind_of(caller, own_asset_scheme);
    return std::any_of(grants.begin(), grants.end(),
                       [&](const PermissionGrant& grant) { return grant_applies(grant, caller, page_kind); })
               ? Access::Allowed
               : Access::Refused;
}

std::string judged_page_url(std::string_view reported_url, std::string_view committed_url) {
    const auto reported = url_origin(reported_url);
    // A committed URL without an origin compares unequal to the reported one and so gives the
    // empty result too. On a match the reported URL is returned, whose path may differ from the
    // committed one.
    if (!reported || reported != url_origin(committed_url))
        return {};
    return std::string(reported_url);
}

} // namespace platform::shell
