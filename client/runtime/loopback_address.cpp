/*
 * Finds a free port by binding a short-lived socket to the loopback address and reading back what
 * the system assigned. Each failing call returns an error with its own name and errno.
 */
#include "runtime/loopback_address.h"

#include "base/unique_fd.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

namespace quarn {

platform::Result<platform::SocketAddress> free_loopback_addr() {
    using platform::Error;
    const platform::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket)
        return platform::fail(Error::from_syscall("socket", errno));

    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel to choose an unused port.
    loopback.sin_port = 0;
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&loopback), sizeof loopback) != 0)
        return platform::fail(Error::from_syscall("bind", errno));
    if (::listen(socket.get(), SOMAXCONN) != 0)
        return platform::fail(Error::from_syscall("listen", errno));

    // The chosen port can be read only after the bind. The socket closes on return, which releases
    // the port for the service.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0)
        return platform::fail(Error::from_syscall("getsockname", errno));
    return platform::SocketAddress::from_sockaddr(bound);
}

} // namespace quarn
