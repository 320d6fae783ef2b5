/*
 * Checks both halves of waiting for the service: is_health_answer() judges the text of an answer,
 * and wait_for_service() asks for one and retries until its limit. The first is tested with a
 * table of strings. The second talks to a LoopbackServer whose serve function plays a good, wrong,
 * slow or endless service. These tests go through probe(), which runs the wait on another thread
 * with a limit of one second, and compare failures with timeout_message().
 */
#include "runtime/health_answer.h"
#include "runtime/health_probe.h"
#include "runtime/loopback_address.h"

#include "deadline.h"
#include "loopback_server.h"

#include <gtest/gtest.h>

#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

using namespace quarn;
using namespace std::chrono_literals;

namespace {

const std::string good_answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 34\r\n"
                                "Connection: close\r\n\r\n{\"status\":\"ok\",\"service\":\"quarn\"}";

// MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end the
// whole test program.
void send_text(int socket, const std::string& text) {
    ::send(socket, text.data(), text.size(), MSG_NOSIGNAL);
}

// Whether the peer hung up within `limit`: the probe gave up on this connection.
bool peer_closes_within(int socket, std::chrono::milliseconds limit) {
    // A closed connection polls as readable. The server has already consumed the request head by
    // the time this is called, so readable means that the peer is gone. A limit of 0 only looks
    // and returns at once.
    pollfd watch{socket, POLLIN, 0};
    return ::poll(&watch, 1, static_cast<int>(limit.count())) == 1;
}

// Runs the probe with a one-second limit; fails the test if it does not
// come back in time.
platform::Result<void, std::string> probe(const platform::SocketAddress& address) {
    // Capturing `address` by reference is sound because get() waits for the task before this
    // function returns.
    auto result = std::async(std::launch::async, [&] { return wait_for_service(address, 1s); });
    if (result.wait_for(quarn_test::scaled(10s)) != std::future_status::ready) {
        ADD_FAILURE() << "the probe did not return";
        // Returning would not help: the destructor of a future from std::async waits for its task,
        // so a stuck probe would block here for good.
        std::abort();
    }
    return result.get();
}

std::string timeout_message(const platform::SocketAddress& address) {
    // The "1" has to agree with the limit of 1s passed in probe().
    return "本地服务未能在 1 秒内启动（" + address.text() + "）";
}

} // namespace

TEST(HealthAnswer, AcceptsOnlyTheServicesExactAnswer) {
    // The accepted rows share three things: they start with "HTTP/1.1 200", contain both
    // "status":"ok" and "service":"quarn" without blanks, and are valid UTF-8. Nothing more is
    // parsed, so the pairs may come in either order or even in headers, and "HTTP/1.1 2000"
    // passes. A blank after the colon, a different letter case or a stray \xff is enough to
    // refuse.
    const struct {
        std::string answer;
        bool accepted;
    } cases[] = {
        {good_answer, true},
        {"HTTP/1.1 200", false},
        {"HTTP/1.1 200 OK\r\n\r\n{\"service\":\"quarn\",\"status\":\"ok\"}", true},
        {"HTTP/1.1 200 OK\r\nX-A: \"status\":\"ok\"\r\nX-B: \"service\":\"quarn\"\r\n\r\n", true},
        {"HTTP/1.0 200 OK\r\n\r\n{\"status\":\"ok\",\"service\":\"quarn\"}", false},
        {"HTTP/1.1 2000\r\n\r\n{\"status\":\"ok\",\"service\":\"quarn\"}", true},
        {"HTTP/1.1 204 No Content\r\n\r\n{\"status\":\"ok\",\"service\":\"quarn\"}", false},
        {"HTTP/1.1 200 OK\r\n\r\n{\"status\": \"ok\", \"service\": \"quarn\"}", false},
        {"HTTP/1.1 200 OK\r\n\r\n{\"status\":\"ok\",\"service\":\"elsewhere\"}", false},
        {"HTTP/1.1 200 OK\r\n\r\n{\"status\":\"OK\",\"service\":\"quarn\"}", false},
        {"HTTP/1.1 200 OK\r\n\r\n{\"status\":\"ok\"}", false},
        {"http/1.1 200 OK\r\n\r\n{\"status\":\"ok\",\"service\":\"quarn\"}", false},
        {"HTTP/1.1 200 OK\r\n\r\n{\"status\":\"ok\",\"service\":\"quarn\"}\xff", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_health_answer(c.answer), c.accepted) << c.answer;
}

TEST(HealthProbe, SendsTheHealthRequestAndAcceptsTheServicesAnswer) {
    LoopbackServer server([](int socket, const std::string&) { send_text(socket, good_answer); });
    EXPECT_TRUE(probe(server.address()));
    const auto requests = server.requests();
    // One request only: an accepted answer ends the retries.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], "GET /api/v1/health HTTP/1.1\r\nHost: " + server.address().text() +
                               "\r\nConnection: close\r\n\r\n");
}

TEST(HealthProbe, KeepsTryingUntilTheLimitThenNamesItAndTheAddress) {
    const struct {
        const char* name;
        LoopbackServer::Serve serve;
    } cases[] = {
        {"HTTP/1.0",
         [](int s, const std::string&) {
             send_text(s, "HTTP/1.0 200 OK\r\n\r\n{\"status\":\"ok\",\"service\":\"quarn\"}");
         }},
        {"another service",
         [](int s, const std::string&) {
             send_text(s, "HTTP/1.1 200 OK\r\n\r\n{\"status\":\"ok\",\"service\":\"elsewhere\"}");
         }},
        {"answer not UTF-8", [](int s, const std::string&) { send_text(s, good_answer + "\xc3\x28"); }},
        {"connection kept open",
         [](int s, const std::string&) {
             send_text(s, good_answer);
             // The answer is right but its end never comes within the probe's one second, so it
             // must not count. The wait ends as soon as the probe hangs up, which keeps the
             // server's destructor from lasting the full five seconds.
             peer_closes_within(s, 5s);
         }},
    };
    for (const auto& c : cases) {
        LoopbackServer server(c.serve);
        const auto result = probe(server.address());
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), timeout_message(server.address())) << c.name;
        // More than one request shows that a refused answer leads to another attempt, not to an
        // early failure.
        EXPECT_GT(server.requests().size(), 1u) << c.name << ": attempts are repeated";
    }
}

TEST(HealthProbe, GivesUpOnAClosedPort) {
    // Nobody listens on the address returned, yet the result is the same timeout message as for a
    // wrong answer.
    auto address = free_loopback_addr();
    ASSERT_TRUE(address);
    const auto result = probe(*address);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), timeout_message(*address));
}

TEST(HealthProbe, ATrickleOrAFloodCannotKeepAnAttemptGoing) {
    const struct {
        const char* name;
        // The wait between two chunks. With 0 ms the loop sends as fast as the socket accepts
        // data.
        std::chrono::milliseconds pause;
        size_t chunk;
    } cases[] = {
        {"a byte every 100 ms", 100ms, 1},
        {"an endless stream", 0ms, 16384},
    };
    for (const auto& c : cases) {
        // The serve function needs the server that is being constructed from it, so it reaches it
        // through this pointer. The pointer is set before probe() makes the first connection.
        // Declared before the server, it also outlives the connection threads.
        LoopbackServer* running = nullptr;
        LoopbackServer server([&](int socket, const std::string&) {
            send_text(socket, "HTTP/1.1 200 OK\r\n\r\n");
            const std::string chunk(c.chunk, 'x');
            // Sends until the probe hangs up (or the test ends).
            while (!running->stopping() && !peer_closes_within(socket, c.pause)) {
                if (::send(socket, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0)
                    return;
            }
        });
        running = &server;
        const auto result = probe(server.address());
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), timeout_message(server.address())) << c.name;
    }
}
