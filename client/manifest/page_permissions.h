#pragma once

#include "shell/permissions.h"

namespace quarn {

// The operations the service's page may call, by facility, each granted to
// the window `main` on the client's own assets and on loopback http pages.
platform::shell::PagePermissionTable page_permission_table();

} // namespace quarn
