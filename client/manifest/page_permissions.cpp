#include "manifest/page_permissions.h"

namespace quarn {

platform::shell::PagePermissionTable page_permission_table() { return {}; }

} // namespace quarn
