#pragma once

#include <cstdint>
#include <string>
#include <thread>

namespace quarn_test {

// A loopback server on 127.0.0.1 that answers every connection with the same
// bytes, written as given: it reads the request's head, writes `response`,
// and ends the connection, either cleanly (a FIN, as a server that is done)
// or with a reset (as a server that crashed).
class RawServer {
  public:
    enum class Ending { Close, Reset };

    RawServer(std::string response, Ending ending);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    // "http://127.0.0.1:PORT" followed by `path`.
    std::string url(const std::string& path) const;

  private:
    void serve(int connection) const;

    std::string m_response;
    Ending m_ending;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
};

} // namespace quarn_test
