#pragma once

#include "shell/permissions.h"

#include <vector>

namespace quarn {

// Who the client's pages are, in this order: the client's own assets, then
// loopback pages over http on any port, by address and by name, each in the
// window `main` only. Every allowed operation and every command of the
// client's own is granted to them.
std::vector<platform::shell::PermissionGrant> page_grants();

// The operations the service's page may call, by facility, each granted to
// the window `main` on the client's own assets and on loopback http pages.
platform::shell::PagePermissionTable page_permission_table();

} // namespace quarn
