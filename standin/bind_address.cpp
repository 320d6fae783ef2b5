#include "bind_address.h"

#include <cstdlib>

namespace standin {

// Until the shared configuration module is available: QUARN_BIND, else the
// configuration's default address.
platform::Result<platform::SocketAddress> configured_bind_address() {
    const char* text = std::getenv("QUARN_BIND");
    if (!text || !*text)
        return platform::SocketAddress(platform::SocketAddress::V4{127, 0, 0, 1}, 9001);
    auto parsed = platform::SocketAddress::parse(text);
    if (!parsed)
        return platform::fail(platform::Error(std::string("bind address must be a socket address, got ") + text));
    return parsed;
}

} // namespace standin
