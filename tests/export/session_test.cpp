#include "http/session.h"

#include "test_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

using platform::Error;
using platform::Result;
using platform::http::Response;
using platform::http::Session;
using quarn_test::TestServer;

namespace {

Result<std::string> refuse_redirects(const std::string&, const std::string& location) {
    return platform::fail(Error("refused " + location));
}

// The whole body, read in small parts so that a body spans many reads.
Result<std::string> read_all(Response& response) {
    std::string body;
    std::vector<std::byte> buffer(4096);
    for (;;) {
        auto count = response.read(buffer);
        if (!count)
            return platform::fail(count.take_error());
        if (*count == 0)
            return body;
        body.append(reinterpret_cast<const char*>(buffer.data()), *count);
    }
}

std::string random_bytes(std::size_t size) {
    std::mt19937 generator(7);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator());
    return bytes;
}

TEST(HttpSession, ReadsTheExactBodyOfALargeResponse) {
    TestServer server;
    std::string file = random_bytes(3 * 1024 * 1024 + 17);
    server.set_file(file);
    Session session;
    auto response = session.get(server.url("/file"), refuse_redirects);
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_EQ(response->status_code(), 200u);
    EXPECT_TRUE(response->is_success());
    auto body = read_all(*response);
    ASSERT_TRUE(body) << body.error().message();
    EXPECT_EQ(*body, file);
}

TEST(HttpSession, StatusTextHasTheStandardPhrase) {
    TestServer server;
    Session session;
    struct Case {
        unsigned code;
        const char* text;
    };
    for (Case c : {Case{404, "404 Not Found"}, Case{500, "500 Internal Server Error"}, Case{299, "299"},
                   Case{599, "599"}}) {
        auto response = session.get(server.url("/status/" + std::to_string(c.code)), refuse_redirects);
        ASSERT_TRUE(response) << response.error().message();
        EXPECT_EQ(response->status_text(), c.text);
        EXPECT_EQ(response->is_success(), c.code == 299);
    }
}

TEST(HttpSession, ABodyShorterThanAnnouncedIsAnError) {
    TestServer server;
    Session session;
    auto response = session.get(server.url("/truncated"), refuse_redirects);
    ASSERT_TRUE(response) << response.error().message();
    EXPECT_FALSE(read_all(*response));
}

TEST(HttpSession, ARefusedConnectionIsAnError) {
    quarn_test::DeadPort dead;
    Session session;
    auto response =
        session.get("http://127.0.0.1:" + std::to_string(dead.port()) + "/file", refuse_redirects);
    ASSERT_FALSE(response);
    EXPECT_NE(response.error().message(), "");
}

TEST(HttpSession, UnusableAddressesAreErrors) {
    Session session;
    for (const char* url : {"", "not a url", "ftp://127.0.0.1/x", "http:///x", "http://127.0.0.1/%zz"})
        EXPECT_FALSE(session.get(url, refuse_redirects)) << url;
}

TEST(HttpSession, RedirectsFollowOnlyWhatThePolicyAllows) {
    TestServer server;
    TestServer elsewhere;
    server.set_file("followed");
    Session session;

    std::vector<std::pair<std::string, std::string>> asked;
    auto allow = [&](const std::string& from, const std::string& location) -> Result<std::string> {
        asked.emplace_back(from, location);
        return server.url(location);
    };
    auto followed = session.get(server.url("/redirect?/file"), allow);
    ASSERT_TRUE(followed) << followed.error().message();
    EXPECT_EQ(*read_all(*followed), "followed");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, server.url("/redirect?/file"));
    EXPECT_EQ(asked[0].second, "/file");

    auto refused = session.get(server.url("/redirect?" + elsewhere.url("/file")), refuse_redirects);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "refused " + elsewhere.url("/file"));
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(HttpSession, ARedirectLoopEnds) {
    TestServer server;
    Session session;
    auto back_to_the_start = [&](const std::string&, const std::string&) -> Result<std::string> {
        return server.url("/redirect?/redirect");
    };
    auto response = session.get(server.url("/redirect?/redirect"), back_to_the_start);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().message(), "too many redirects");
}

TEST(HttpSession, ProxySettingsOfTheEnvironmentAreIgnored) {
    TestServer server;
    server.set_file("direct");
    quarn_test::DeadPort proxy;
    std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        setenv(name, proxy_url.c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    {
        Session session;
        auto response = session.get(server.url("/file"), refuse_redirects);
        ASSERT_TRUE(response) << response.error().message();
        EXPECT_EQ(*read_all(*response), "direct");
    }
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
}

} // namespace
