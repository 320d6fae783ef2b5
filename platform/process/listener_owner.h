#pragma once

#include "base/result.h"
#include "base/socket_address.h"

#include <sys/types.h>

namespace platform::process {

// Whether the TCP sockets that listen where a connection to `address` would
// arrive (that address itself, or a wildcard of either family, IPv4-mapped
// forms included) all belong to this user and are held open by the process
// `tree_root` or one of its descendants. False when no such socket is found,
// so that a stranger's socket can never pass for one of ours. The work is
// bounded: at most a few thousand processes are looked at.
Result<bool> listener_held_by_tree(const SocketAddress& address, pid_t tree_root);

} // namespace platform::process
