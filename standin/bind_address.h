#pragma once

#include "base/result.h"
#include "base/socket_address.h"

namespace standin {

// The address to listen on, from the shared configuration.
platform::Result<platform::SocketAddress> configured_bind_address();

} // namespace standin
