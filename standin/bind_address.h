#pragma once

#include "base/result.h"
#include "base/socket_address.h"

namespace standin {

// The address to listen on, from the shared configuration (QUARN_BIND wins).
// Resolving it runs the ".env" step, which writes the environment: call it
// before any other thread exists and before reading other variables.
platform::Result<platform::SocketAddress> configured_bind_address();

} // namespace standin
