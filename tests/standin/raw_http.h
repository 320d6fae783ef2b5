#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace standin_test {

// An HTTP exchange on a plain socket, so that the exact bytes on the wire
// and the moment the server closes the connection can be seen.
class RawConnection {
  public:
    explicit RawConnection(uint16_t port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return m_fd >= 0; }
    void send(const std::string& bytes);

    enum class End { ClosedByServer, Deadline };
    struct Received {
        std::string bytes;
        End end;
    };
    // Everything until the server closes the connection, or what came
    // before the scaled deadline.
    Received read_until_closed(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // One whole response (headers and a Content-Length body), leaving the
    // connection open; nothing when it did not arrive in time.
    std::optional<std::string> read_response(std::chrono::milliseconds limit = std::chrono::seconds(10));

  private:
    bool read_some(std::chrono::steady_clock::time_point deadline, bool& closed);

    int m_fd = -1;
    std::string m_buffer;
};

struct Response {
    std::string status_line;
    std::string headers; // the header lines, each ending in CRLF
    std::string body;
    bool closed_by_server = false;

    std::optional<std::string> header(const std::string& name) const;
};

// Splits raw response bytes; a response without a header end has only a
// status line and headers.
Response parse_response(const std::string& bytes);

// GET with "Connection: close", read until the server closes the connection.
Response get(uint16_t port, const std::string& target);

} // namespace standin_test
