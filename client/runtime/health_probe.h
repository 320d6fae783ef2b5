#pragma once

#include "base/result.h"
#include "base/socket_address.h"

#include <chrono>
#include <string>

namespace quarn {

// Asks the service at `address` for its health again and again until it
// answers as the local service or `limit` has passed. The failure is the
// message for the user.
platform::Result<void, std::string> wait_for_service(const platform::SocketAddress& address,
                                                     std::chrono::milliseconds limit);

} // namespace quarn
