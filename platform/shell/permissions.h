#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::shell {

// Where a page must come from for a grant to apply: the application's own
// assets, or a remote URL matching a pattern such as "http://127.0.0.1:*".
enum class GrantOrigin { OwnAssets, Remote };

struct PermissionGrant {
    GrantOrigin origin;
    std::string remote_pattern;          // only for GrantOrigin::Remote
    std::vector<std::string> windows;    // window-label patterns
    std::vector<std::string> page_views; // page-view-label patterns
    std::optional<std::string> scope;    // an operation-specific scope, by name
};

// Allow and deny lists of a facility's scope, for example the URL patterns
// the system opener may open.
struct ScopeLists {
    std::vector<std::string> allow;
    std::vector<std::string> deny;
};

// Which operations pages may call through the bridge, and from where.
// Anything not listed in `allowed` is refused.
struct PagePermissionTable {
    std::map<std::string, std::vector<PermissionGrant>> allowed;
    std::map<std::string, std::vector<PermissionGrant>> denied;
    std::map<std::string, ScopeLists> scopes; // by facility name, e.g. "opener"
};

} // namespace platform::shell
