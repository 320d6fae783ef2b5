/*
 * Answers connections one after another on a single thread, which the constructor starts once the
 * port is known; the destructor shuts the listener down so that the blocked accept fails and the
 * thread can be joined.
 */
#include "raw_server.h"

#include "loopback_socket.h"

#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace quarn_test {

RawServer::RawServer(std::string response, Ending ending)
    : m_response(std::move(response)), m_ending(ending) {
    const LoopbackSocket listener = bind_loopback(Listen::Yes);
    m_listener = listener.fd;
    m_port = listener.port;
    m_thread = std::thread([this] {
        // Ends when the destructor shuts the listener down.
        for (int connection; (connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
            serve(connection);
    });
}

RawServer::~RawServer() {
    ::shutdown(m_listener, SHUT_RDWR);
    // The descriptor is closed only after the join, so its number cannot be reused while the
    // thread may still accept on it.
    m_thread.join();
    ::close(m_listener);
}

std::string RawServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void RawServer::serve(int connection) const {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t count = ::read(connection, buffer, sizeof buffer);
        if (count <= 0)
            break;
        request.append(buffer, static_cast<std::size_t>(count));
    }
    for (std::size_t sent = 0; sent < m_response.size();) {
        // With MSG_NOSIGNAL a client that hung up gives an error here, not a SIGPIPE that would
        // end the test program.
        ssize_t count = ::send(connection, m_response.data() + sent, m_response.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            break;
        sent += static_cast<std::size_t>(count);
    }
    if (m_ending == Ending::Reset) {
        // Lingering for zero seconds makes close send a reset instead of a FIN.
        linger abort{1, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    ::close(connection);
}

} // namespace quarn_test
