#include "raw_http.h"
#include "standin_process.h"

#include <gtest/gtest.h>

using namespace standin_test;

namespace {

// Compared byte for byte, so a space or a final newline would already be a difference; the
// "pretty" variant has both.
constexpr const char* compact_body = R"({"status":"ok","service":"quarn"})";

std::string probe_request(const StandinProcess& service) {
    return "GET /api/v1/health HTTP/1.1\r\nHost: " + service.address() + "\r\nConnection: close\r\n\r\n";
}

} // namespace

TEST(StandinHealth, AnswersTheProbeWithTheCompactBodyAndClosesTheConnection) {
    StandinProcess service;
    ASSERT_TRUE(service.wait_until_listening());

    // The client's own request, byte for byte, and then a plain keep-alive
    // request: the service closes the connection after both.
    for (const std::string& request :
         {probe_request(service), "GET /api/v1/health HTTP/1.1\r\nHost: " + service.address() + "\r\n\r\n"}) {
        // The server closes after each answer, so the second request needs a new connection.
        RawConnection connection(service.port());
        ASSERT_TRUE(connection.connected());
        connection.send(request);
        const auto received = connection.read_until_closed();
        // Without this check a server that kept the connection open would still pass, once the
        // read had reached its deadline.
        EXPECT_EQ(received.end, RawConnection::End::ClosedByServer);
        const Response response = parse_response(received.bytes);
        EXPECT_EQ(response.status_line, "HTTP/1.1 200 OK");
        EXPECT_EQ(response.header("Content-Type"), "application/json");
        EXPECT_EQ(response.body, compact_body);
    }
    // The log line comes through a pipe and a reader thread, so it may arrive after the answer and
    // has to be waited for.
    EXPECT_TRUE(service.wait_for_stdout("request: GET /api/v1/health -> 200\n"));
}

TEST(StandinHealth, VariantsChangeOnlyWhatTheyName) {
    struct Case {
        const char* variant;
        const char* status_line;
        const char* body;
    };
    const Case cases[] = {
        {"ok", "HTTP/1.1 200 OK", compact_body},
        {"http1.0", "HTTP/1.0 200 OK", compact_body},
        {"pretty", "HTTP/1.1 200 OK", "{\n  \"status\": \"ok\",\n  \"service\": \"quarn\"\n}\n"},
        {"other-service", "HTTP/1.1 200 OK", R"({"status":"ok","service":"elsewhere"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        StandinProcess service(StandinProcess::Environment{{"STANDIN_HEALTH", c.variant}});
        ASSERT_TRUE(service.wait_until_listening());
        const Response response = get(service.port(), "/api/v1/health");
        EXPECT_TRUE(response.closed_by_server);
        EXPECT_EQ(response.status_line, c.status_line);
        EXPECT_EQ(response.body, c.body);
    }
}

TEST(StandinHealth, KeepOpenVariantLeavesTheConnectionUsableAfterTheAnswer) {
    StandinProcess service(StandinProcess::Environment{{"STANDIN_HEALTH", "keep-open"}});
    ASSERT_TRUE(service.wait_until_listening());

    RawConnection connection(service.port());
    ASSERT_TRUE(connection.connected());
    // The request carries "Connection: close", so a second answer shows that the variant keeps the
    // connection open regardless.
    connection.send(probe_request(service));
    const auto first = connection.read_response();
    ASSERT_TRUE(first);
    EXPECT_EQ(parse_response(*first).status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(parse_response(*first).body, compact_body);

    // Still open: the same connection answers a second request.
    connection.send(probe_request(service));
    // read_response cut the first answer out of the connection's buffer, so these bytes came after
    // it.
    const auto second = connection.read_response();
    ASSERT_TRUE(second);
    EXPECT_EQ(parse_response(*second).body, compact_body);
}
