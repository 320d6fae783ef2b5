#pragma once

#include <cstdint>

namespace quarn_test {

// A TCP socket on 127.0.0.1, bound to a port the system chose, and listening
// when asked to. The caller closes `fd`.
struct LoopbackSocket {
    int fd = -1;
    std::uint16_t port = 0;
};

enum class Listen { No, Yes };

// Throws std::runtime_error, with the system's reason, when it cannot.
LoopbackSocket bind_loopback(Listen listen);

} // namespace quarn_test
