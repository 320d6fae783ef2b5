/*
 * Polls the local service over plain sockets until it reports itself healthy. wait_for_service
 * builds the request once and hands it to attempt, which opens a new connection each time, sends
 * the request, reads to the end of the stream and lets is_health_answer judge the text. The
 * sockets are non-blocking and the waiting is done in wait_ready, which puts a time limit on each
 * wait. Between attempts the caller's pause runs and can end the polling with its own message.
 */
#include "runtime/health_probe.h"

#include "runtime/health_answer.h"

#include "base/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace quarn {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds connect_timeout(250);
constexpr milliseconds read_timeout(250);
constexpr milliseconds pause_between_attempts(100);
// A health answer is a few hundred bytes; anything this long is not one.
constexpr size_t answer_limit = 64 * 1024;

// Waits until `fd` is ready for `events`, at most `timeout`.
bool wait_ready(int fd, short events, milliseconds timeout) {
    pollfd watch{fd, events, 0};
    const auto until = Clock::now() + timeout;
    while (true) {
        // Rounded up because poll takes whole milliseconds: with 0.4 ms left it waits 1 ms, where
        // rounding down would give up early.
        const auto left = std::chrono::ceil<milliseconds>(until - Clock::now());
        if (left.count() <= 0)
            return false;
        const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
        // Errors and hang-ups count as ready too, since poll reports them unasked; the caller's
        // next socket call finds out what happened.
        if (ready > 0)
            return true;
        // After a signal the loop works out the remaining time afresh, so repeated signals do not
        // stretch the time-out.
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

platform::UniqueFd connect_to(const platform::SocketAddress& address) {
    sockaddr_storage target;
    const socklen_t length = address.to_sockaddr(target);
    platform::UniqueFd socket(::socket(target.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket)
        return {};
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&target), length) == 0)
        return socket;
    // A non-blocking connect usually reports EINPROGRESS and goes on in the background; the socket
    // turns writable once it has finished, well or badly.
    if (errno != EINPROGRESS || !wait_ready(socket.get(), POLLOUT, connect_timeout))
        return {};
    int error = 0;
    socklen_t error_length = sizeof error;
    // Writable does not mean connected. SO_ERROR holds the outcome, such as ECONNREFUSED while
    // nothing listens on the port yet.
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &error_length) != 0 || error != 0)
        return {};
    return socket;
}

bool send_all(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL, a service that has already closed the connection would raise
        // SIGPIPE, which by default ends the whole client.
        const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<size_t>(sent));
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && errno == EAGAIN) {
            if (!wait_ready(socket, POLLOUT, read_timeout))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Reads until the service closes the connection. Each read may wait the read
// time-out; the whole reading ends when the probe's limit is used up (but not
// before one read time-out has passed), so a trickle of bytes cannot keep an
// attempt going.
bool read_answer(int socket, Clock::time_point until, std::string& answer) {
    char buffer[4096];
    while (true) {
        // With 100 ms left until the end, the wait is 100 ms and not the full read time-out.
        const auto left = std::min<Clock::duration>(read_timeout, until - Clock::now());
        if (left <= Clock::duration::zero() ||
            !wait_ready(socket, POLLIN, std::chrono::ceil<milliseconds>(left)))
            return false;
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        // The request asks for "Connection: close", so the end of the stream marks the end of the
        // answer and no length has to be parsed.
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        answer.append(buffer, static_cast<size_t>(got));
        if (answer.size() > answer_limit)
            return false;
    }
}

bool attempt(const platform::SocketAddress& address, std::string_view request, Clock::time_point limit_end) {
    const platform::UniqueFd socket = connect_to(address);
    if (!socket || !send_all(socket.get(), request))
        return false;
    std::string answer;
    // With a limit of 10 s, an attempt that starts reading at 9.9 s may read until 10.15 s, so the
    // last attempt still gets a fair chance.
    const auto read_until = std::max(limit_end, Clock::now() + read_timeout);
    return read_answer(socket.get(), read_until, answer) && is_health_answer(answer);
}

} // namespace

std::optional<std::string> sleep_through(std::chrono::milliseconds pause) {
    std::this_thread::sleep_for(pause);
    return std::nullopt;
}

platform::Result<void, std::string> wait_for_service(const platform::SocketAddress& address,
                                                     std::chrono::milliseconds limit,
                                                     const ProbePause& pause) {
    const auto start = Clock::now();
    const std::string text = address.text();
    const std::string request =
        "GET /api/v1/health HTTP/1.1\r\nHost: " + text + "\r\nConnection: close\r\n\r\n";
    while (true) {
        if (attempt(address, request, start + limit))
            return {};
        // Tested after the attempt, so the service is asked at least once even when the limit is
        // zero.
        if (Clock::now() - start >= limit)
            return platform::fail(
                "本地服务未能在 " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                " 秒内启动（" + text + "）");
        if (auto pointless = pause(pause_between_attempts))
            return platform::fail(std::move(*pointless));
    }
}

} // namespace quarn
