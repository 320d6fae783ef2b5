/*
 * Runs a TCP server for tests with one accepting thread and one thread per connection. The
 * constructor listens before it returns, so a client may connect to address() at once. Each
 * connection thread reads a request head, records it under m_mutex and then calls m_serve.
 * Teardown stops the accepting thread first and then waits for the connections.
 */
#include "loopback_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

LoopbackServer::LoopbackServer(Serve serve) : m_serve(std::move(serve)) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the system picks a free one; getsockname() below reads back which.
    sockaddr_in any_port{};
    any_port.sin_family = AF_INET;
    any_port.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&any_port), sizeof any_port) != 0 ||
        ::listen(m_listener, 16) != 0)
        throw std::runtime_error("cannot listen on loopback");
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&bound), &length);
    m_address = platform::SocketAddress::from_sockaddr(bound);
    m_acceptor = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
    // Set before anything is joined, so that serve functions polling stopping() can finish. The
    // shutdown then wakes the blocked accept4().
    m_stopping = true;
    ::shutdown(m_listener, SHUT_RDWR);
    // Once the acceptor is gone nothing adds to m_connections, so the loop needs no lock.
    m_acceptor.join();
    for (auto& connection : m_connections)
        connection.join();
    ::close(m_listener);
}

std::vector<std::string> LoopbackServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void LoopbackServer::accept_loop() {
    while (!m_stopping) {
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            return;
        std::lock_guard lock(m_mutex);
        m_connections.emplace_back([this, socket] {
            std::string request;
            char buffer[1024];
            // Searches the whole text each time, as the blank line may be split between two reads.
            // If the peer closes early, what has arrived is still recorded and served.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                request.append(buffer, static_cast<size_t>(got));
            }
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
            }
            // Called without the lock, so a long-running serve function blocks neither requests()
            // nor other connections.
            m_serve(socket, request);
            ::close(socket);
        });
    }
}
