/*
 * Exchanges raw bytes with a server on the loopback address and splits its answers into status
 * line, headers and body. Both reading methods loop over read_some, which gathers bytes in
 * m_buffer until the connection ends or a deadline passes; get joins connecting, sending, reading
 * and parsing into one call. Failed connects and sends are not reported by exceptions: the caller
 * sees them through connected() or through an answer that is empty or incomplete.
 */
#include "raw_http.h"

#include "deadline.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace standin_test {

RawConnection::RawConnection(uint16_t port) {
    // Close-on-exec keeps the socket out of server processes started later; a copy held there
    // would keep the connection open after this side closed it.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_fd);
        // Marks the object as unconnected, which send, read_some and the destructor check, so the
        // closed number is not used again.
        m_fd = -1;
    }
}

RawConnection::~RawConnection() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void RawConnection::send(const std::string& bytes) {
    size_t sent = 0;
    while (m_fd >= 0 && sent < bytes.size()) {
        // A send may take only part of the bytes, so the loop goes on from there. MSG_NOSIGNAL
        // turns writing to a closed connection into an error return instead of a SIGPIPE that
        // would end the test program.
        const ssize_t count = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        sent += static_cast<size_t>(count);
    }
}

// Waits once and receives at most once. True means call again; false means stop, with closed
// telling an ended connection from a deadline or an unconnected socket. A receive error such as a
// reset counts as closed.
bool RawConnection::read_some(std::chrono::steady_clock::time_point deadline, bool& closed) {
    closed = false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Checked before poll, because a negative timeout would make poll wait without limit.
    if (m_fd < 0 || left.count() <= 0)
        return false;
    pollfd entry{m_fd, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
        return false;
    char buffer[65536];
    const ssize_t count = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (count < 0 && errno == EINTR)
        return true;
    if (count <= 0) {
        closed = true;
        return false;
    }
    m_buffer.append(buffer, static_cast<size_t>(count));
    return true;
}

RawConnection::Received RawConnection::read_until_closed(std::chrono::milliseconds limit) {
    // Fixed once for the whole read, so a server that sends slowly does not extend it.
    const auto deadline = std::chrono::steady_clock::now() + quarn_test::scaled(limit);
    bool closed = false;
    while (read_some(deadline, closed)) {
    }
    Received received{std::move(m_buffer), closed ? End::ClosedByServer : End::Deadline};
    // A moved-from string has unspecified content, so it is emptied for the next read.
    m_buffer.clear();
    return received;
}

std::optional<std::string> RawConnection::read_response(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + quarn_test::scaled(limit);
    bool closed = false;
    while (true) {
        // The buffer is searched before reading, so a response that arrived together with an
        // earlier one is found without waiting.
        const size_t header_end = m_buffer.find("\r\n\r\n");
        if (header_end != std::string::npos) {
            const Response head = parse_response(m_buffer.substr(0, header_end + 4));
            const size_t length = std::stoul(head.header("Content-Length").value_or("0"));
            // With the blank line starting at 60 and a body of 33 bytes, 60 + 4 + 33 = 97 bytes
            // must be there. Bytes beyond that stay for the next call.
            if (m_buffer.size() >= header_end + 4 + length) {
                std::string response = m_buffer.substr(0, header_end + 4 + length);
                m_buffer.erase(0, response.size());
                return response;
            }
        }
        if (!read_some(deadline, closed))
            return std::nullopt;
    }
}

// Returns the first header of that name, ignoring case. A header without a value gives an empty
// string, a missing one gives nothing. The colon must sit right after the name, so "Content" does
// not match "Content-Type".
std::optional<std::string> Response::header(const std::string& name) const {
    size_t start = 0;
    while (start < headers.size()) {
        const size_t end = headers.find("\r\n", start);
        const std::string line = headers.substr(start, end - start);
        const size_t colon = line.find(':');
        if (colon != std::string::npos && colon == name.size() &&
            std::equal(name.begin(), name.end(), line.begin(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
            const size_t value = line.find_first_not_of(' ', colon + 1);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return std::nullopt;
}

Response parse_response(const std::string& bytes) {
    Response response;
    const size_t line_end = bytes.find("\r\n");
    response.status_line = bytes.substr(0, line_end);
    if (line_end == std::string::npos)
        return response;
    const size_t header_end = bytes.find("\r\n\r\n");
    if (header_end == std::string::npos) {
        response.headers = bytes.substr(line_end + 2);
        return response;
    }
    // Keeps the CRLF of the last header line. Without headers both positions are equal, say 15,
    // and the length is 15 + 2 - 17 = 0.
    response.headers = bytes.substr(line_end + 2, header_end + 2 - (line_end + 2));
    response.body = bytes.substr(header_end + 4);
    return response;
}

Response get(uint16_t port, const std::string& target) {
    RawConnection connection(port);
    connection.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\nConnection: close\r\n\r\n");
    const auto received = connection.read_until_closed();
    Response response = parse_response(received.bytes);
    // Set here because parse_response sees bytes alone and cannot know how the connection ended.
    response.closed_by_server = received.end == RawConnection::End::ClosedByServer;
    return response;
}

} // namespace standin_test
