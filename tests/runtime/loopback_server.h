#pragma once

#include "base/socket_address.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small TCP server on 127.0.0.1, port 0, that hands every connection to
// `serve` on its own thread, after reading the request head.
class LoopbackServer {
  public:
    // Gets the connected socket and the request head; closing is done after.
    using Serve = std::function<void(int socket, const std::string& request)>;

    explicit LoopbackServer(Serve serve);
    ~LoopbackServer();

    platform::SocketAddress address() const { return m_address; }
    std::vector<std::string> requests() const;
    // Whether the server is being torn down; long-running `serve` functions
    // stop when it is.
    bool stopping() const { return m_stopping; }

  private:
    void accept_loop();

    Serve m_serve;
    int m_listener = -1;
    platform::SocketAddress m_address{platform::SocketAddress::V4{127, 0, 0, 1}, 0};
    std::atomic<bool> m_stopping = false;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};
