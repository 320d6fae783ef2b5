#pragma once

#include "base/result.h"
#include "base/socket_address.h"

namespace quarn {

// A TCP port on 127.0.0.1 that the system says is free right now. The port
// is not held: the service binds it a moment later.
platform::Result<platform::SocketAddress> free_loopback_addr();

} // namespace quarn
