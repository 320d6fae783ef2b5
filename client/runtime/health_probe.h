#pragma once

#include "base/result.h"
#include "base/socket_address.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace quarn {

// Waits out the pause between two attempts, or ends the waiting early with
// a failure message for the user when it is pointless (the service is gone).
using ProbePause = std::function<std::optional<std::string>(std::chrono::milliseconds)>;

// Sleeps for the pause and never ends the waiting.
std::optional<std::string> sleep_through(std::chrono::milliseconds pause);

// Asks the service at `address` for its health again and again until it
// answers as the local service, `limit` has passed, or `pause` ends the
// waiting. The failure is the message for the user.
platform::Result<void, std::string> wait_for_service(const platform::SocketAddress& address,
                                                     std::chrono::milliseconds limit,
                                                     const ProbePause& pause = sleep_through);

} // namespace quarn
