#pragma once

#include "shell/permissions.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform::shell {

// `*` in `pattern` stands for any text, the empty text included; every other
// character stands for itself.
bool glob_match(std::string_view pattern, std::string_view text);

// Whether a page URL matches a remote origin pattern such as
// "http://127.0.0.1:*". Only scheme, host and port are compared; `*` as the
// host or the port accepts any.
bool remote_pattern_matches(std::string_view pattern, std::string_view url);

// Whether the scope lets `value` through: it matches an allow pattern and no
// deny pattern.
bool scope_allows(const ScopeLists& scope, std::string_view value);

// Who is calling an operation.
struct Caller {
    std::string window_label;
    std::string page_view_label;
    // The calling document's URL; empty when it could not be established,
    // which leaves the caller without rights.
    std::string page_url;
};

enum class Access { Allowed, Refused };

// The table's decision for one call of `operation`. Pages whose URL has the
// scheme `own_asset_scheme` count as the application's own assets, every
// other page as remote.
Access decide_access(const PagePermissionTable& table, std::string_view operation, const Caller& caller,
                     std::string_view own_asset_scheme);

// Whether any of `grants` lets the caller in, judged as the table's grants
// are; with no grants, nobody is let in.
Access decide_grants(const std::vector<PermissionGrant>& grants, const Caller& caller,
                     std::string_view own_asset_scheme);

// The URL a call is judged by: the document's own report, provided it has
// the origin of the last committed load of the view; otherwise empty. A
// document that is being left, or that is not the view's top document,
// thereby gets no rights.
std::string judged_page_url(std::string_view reported_url, std::string_view committed_url);

} // namespace platform::shell
