/*
 * Runs a Session against HTTP servers on loopback and checks what reaches the caller.
 * Session::get() hands the head and then the body parts to a sink, asks a callback where a
 * redirect may lead, and returns success or an error marked with the stage that failed. Collected
 * is the sink the tests read back, and refuse_redirects is the callback for transfers that should
 * not be redirected. No test shares a server or a session with another, but the proxy test changes
 * the environment of the whole process.
 */
#include "http/session.h"

#include "test_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

using platform::Error;
using platform::Result;
using platform::http::ResponseHead;
using platform::http::Session;
using platform::http::TransferError;
using quarn_test::TestServer;

namespace {

Result<std::string> refuse_redirects(const std::string&, const std::string& location) {
    return platform::fail(Error("refused " + location));
}

// Keeps the head and the whole body of a response.
struct Collected : platform::http::ResponseSink {
    std::optional<ResponseHead> head;
    std::string body;
    // Counts calls, not bytes, which tells a body handed over in parts from one delivered whole.
    std::size_t writes = 0;

    Result<void> start(const ResponseHead& h) override {
        head = h;
        return {};
    }
    Result<void> write(std::span<const std::byte> data) override {
        ++writes;
        body.append(reinterpret_cast<const char*>(data.data()), data.size());
        return {};
    }
};

// The fixed seed gives the same bytes in each run, so a failure can be repeated. Zero bytes and
// line breaks can occur among them, which a transfer that treats the body as text would damage.
std::string random_bytes(std::size_t size) {
    std::mt19937 generator(7);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator());
    return bytes;
}

// What a transfer ended with, as text for the test's messages.
std::string outcome(const Result<void, TransferError>& received) {
    return received ? "complete" : received.error().error.message();
}

TEST(HttpSession, HandsOnTheExactBodyOfALargeResponseInParts) {
    TestServer server;
    // This is 3145745 bytes, an odd number, so the body cannot end on the edge of a buffer of even
    // size and a mishandled last part shows.
    std::string file = random_bytes(3 * 1024 * 1024 + 17);
    server.set_file(file);
    Session session;
    Collected response;
    auto received = session.get(server.url("/file"), refuse_redirects, response);
    ASSERT_TRUE(received) << outcome(received);
    ASSERT_TRUE(response.head);
    EXPECT_EQ(response.head->status, 200u);
    EXPECT_EQ(response.head->content_length, file.size());
    EXPECT_EQ(response.body, file);
    EXPECT_GT(response.writes, 1u);
}

TEST(HttpSession, StatusTextHasTheStandardPhrase) {
    struct Case {
        unsigned code;
        const char* text;
    };
    // 299 and 599 have no standard phrase, so their text is the bare number without a trailing
    // space. Success depends on the number alone: 299 counts although it has no phrase.
    for (Case c : {Case{404, "404 Not Found"}, Case{500, "500 Internal Server Error"}, Case{299, "299"},
                   Case{599, "599"}, Case{200, "200 OK"}}) {
        ResponseHead head{c.code, std::nullopt};
        EXPECT_EQ(head.status_text(), c.text);
        EXPECT_EQ(head.is_success(), c.code == 299 || c.code == 200);
    }
    TestServer server;
    Session session;
    Collected response;
    // An HTTP error status is still a completed transfer: get() succeeds and the 503 is found in
    // the head, so a caller has to check the status itself.
    ASSERT_TRUE(session.get(server.url("/status/503"), refuse_redirects, response));
    EXPECT_EQ(response.head->status, 503u);
}

TEST(HttpSession, ASinkThatRefusesTheHeadStopsTheTransferUnread) {
    TestServer server;
    // A megabyte of body waits behind the head, so a write count of zero shows that the transfer
    // stopped, not that there was nothing to deliver.
    server.set_file(random_bytes(1024 * 1024));
    struct Refusing : Collected {
        Result<void> start(const ResponseHead&) override { return platform::fail(Error("not wanted")); }
    } response;
    Session session;
    auto received = session.get(server.url("/file"), refuse_redirects, response);
    ASSERT_FALSE(received);
    EXPECT_EQ(received.error().stage, TransferError::Stage::Sink);
    EXPECT_EQ(received.error().error.message(), "not wanted");
    EXPECT_EQ(response.writes, 0u);
}

TEST(HttpSession, FailuresNameTheirStage) {
    TestServer server;
    quarn_test::DeadPort dead;
    Session session;
    struct Case {
        std::string url;
        TransferError::Stage stage;
    };
    // A refused connection fails before a head arrives, hence Request. The truncated response has
    // a valid head and then 100 of its 1000 bytes, so it fails later, hence Body.
    for (const Case& c :
         {Case{"http://127.0.0.1:" + std::to_string(dead.port()) + "/file", TransferError::Stage::Request},
          Case{server.url("/truncated"), TransferError::Stage::Body}}) {
        Collected response;
        auto received = session.get(c.url, refuse_redirects, response);
        ASSERT_FALSE(received) << c.url;
        EXPECT_EQ(received.error().stage, c.stage) << c.url << ": " << outcome(received);
        EXPECT_NE(received.error().error.message(), "") << c.url;
    }
}

TEST(HttpSession, UnusableAddressesAreErrors) {
    Session session;
    for (const char* url : {"", "not a url", "ftp://127.0.0.1/x", "http:///x", "file:///etc/passwd"}) {
        Collected response;
        auto received = session.get(url, refuse_redirects, response);
        ASSERT_FALSE(received) << url;
        EXPECT_EQ(received.error().stage, TransferError::Stage::Request) << url;
    }
}

TEST(HttpSession, RedirectsFollowOnlyWhatThePolicyAllows) {
    TestServer server;
    TestServer elsewhere;
    server.set_file("followed");
    Session session;

    std::vector<std::pair<std::string, std::string>> asked;
    // The session requests the address returned here, not the header's text. Location arrives as
    // the relative "/file", so the callback has to make it absolute.
    auto allow = [&](const std::string& from, const std::string& location) -> Result<std::string> {
        asked.emplace_back(from, location);
        return server.url(location);
    };
    Collected followed;
    auto received = session.get(server.url("/redirect?/file"), allow, followed);
    ASSERT_TRUE(received) << outcome(received);
    EXPECT_EQ(followed.body, "followed");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, server.url("/redirect?/file"));
    EXPECT_EQ(asked[0].second, "/file");

    Collected refused;
    auto refusal = session.get(server.url("/redirect?" + elsewhere.url("/file")), refuse_redirects, refused);
    ASSERT_FALSE(refusal);
    EXPECT_EQ(refusal.error().stage, TransferError::Stage::Request);
    EXPECT_EQ(refusal.error().error.message(), "refused " + elsewhere.url("/file"));
    EXPECT_FALSE(refused.head);
    // The error alone would not prove that nothing was sent; the empty log of the second server
    // does.
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(HttpSession, ARedirectLoopEnds) {
    TestServer server;
    Session session;
    // Following the header as given would end by itself: /redirect without a query leads to "/",
    // which is a 404. Going back to the full address repeats the same answer, so only a limit in
    // the session can end the test.
    auto back_to_the_start = [&](const std::string&, const std::string&) -> Result<std::string> {
        return server.url("/redirect?/redirect");
    };
    Collected response;
    auto received = session.get(server.url("/redirect?/redirect"), back_to_the_start, response);
    ASSERT_FALSE(received);
    EXPECT_EQ(received.error().error.message(), "too many redirects");
}

TEST(HttpSession, ProxySettingsOfTheEnvironmentAreIgnored) {
    TestServer server;
    server.set_file("direct");
    // Nothing answers at this port, so a transfer that went through the proxy would fail.
    quarn_test::DeadPort proxy;
    std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        setenv(name, proxy_url.c_str(), 1);
    // An inherited exemption for loopback would bypass the proxy, and the test would then pass
    // without proving anything.
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    {
        Session session;
        Collected response;
        auto received = session.get(server.url("/file"), refuse_redirects, response);
        ASSERT_TRUE(received) << outcome(received);
        EXPECT_EQ(response.body, "direct");
    }
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
}

} // namespace
