/*
 * Tests the decision whether a page may call a bridge operation, from its parts up to the whole. A
 * URL is first reduced to an origin, patterns are matched against text, and the permission table
 * then allows or refuses an operation for a window and a page URL. The last test covers the step
 * before that, which picks the URL to be judged.
 */
#include "manifest/page_permissions.h"
#include "shell/bridge/access_policy.h"
#include "shell/bridge/url_origin.h"

#include <gtest/gtest.h>

using namespace platform::shell;

TEST(UrlOrigin, TakesSchemeHostAndPortOnly) {
    struct Case {
        const char* url;
        std::optional<UrlOrigin> origin;
    };
    // A missing port becomes the scheme's default, 80 or 443, or -1 for a scheme without one.
    // Hosts are lowercased. User information ends at the last "@", so in the row with two of them
    // the host is what follows the second. A port that is out of range or not a number gives no
    // origin at all, not a default one.
    const Case cases[] = {
        {"http://127.0.0.1:8080/a?b#c", UrlOrigin{"http", "127.0.0.1", 8080}},
        {"http://127.0.0.1/", UrlOrigin{"http", "127.0.0.1", 80}},
        {"https://LocalHost/x", UrlOrigin{"https", "localhost", 443}},
        {"http://user:pw@127.0.0.1:1@evil.example:9/", UrlOrigin{"http", "evil.example", 9}},
        {"http://[::1]:5/", UrlOrigin{"http", "[::1]", 5}},
        {"http://127.0.0.1.evil.example/", UrlOrigin{"http", "127.0.0.1.evil.example", 80}},
        {"asset://localhost/index.html", UrlOrigin{"asset", "localhost", -1}},
        {"about:blank", std::nullopt},
        {"mailto:a@b", std::nullopt},
        {"http://127.0.0.1:99999/", std::nullopt},
        {"http://127.0.0.1:8x/", std::nullopt},
        {"http:///path", std::nullopt},
        {"", std::nullopt},
        {"no scheme", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(url_origin(c.url), c.origin) << c.url;
}

// The pattern has to cover the whole text, so "main" does not match "main2". A star may stand for
// nothing, and letters are compared with their case.
TEST(GlobMatch, StarStandsForAnyText) {
    EXPECT_TRUE(glob_match("mailto:*", "mailto:"));
    EXPECT_TRUE(glob_match("http://*", "http://x/y"));
    EXPECT_TRUE(glob_match("a*b*c", "a-b-b-c"));
    EXPECT_FALSE(glob_match("http://*", "https://x"));
    EXPECT_FALSE(glob_match("http://*", "HTTP://x"));
    EXPECT_FALSE(glob_match("main", "main2"));
    // Many stars against a long near-miss must finish (no exponential search).
    EXPECT_FALSE(glob_match("*a*a*a*a*a*a*a*a*b", std::string(100000, 'a')));
}

TEST(AccessDecision, LoopbackHttpPagesAndOwnAssetsInMainGetTheTableNothingElseDoes) {
    // This is the client's own table, not a made-up one, so a change to the granted operations or
    // origins has to be matched in the rows below.
    const auto table = quarn::page_permission_table();
    struct Case {
        const char* url;
        const char* window;
        const char* operation;
        Access expected;
    };
    // Most refused rows differ from an allowed one in a single respect: the operation, scheme,
    // host or window. Loopback is meant narrowly here, as another address in the same range and
    // the IPv6 loopback are both refused. User information in the URL changes nothing, because
    // only the origin counts.
    const Case cases[] = {
        {"http://127.0.0.1:41234/", "main", "app.version", Access::Allowed},
        {"http://127.0.0.1:1/deep/path?q#f", "main", "dialog.save", Access::Allowed},
        {"http://127.0.0.1/", "main", "event.listen", Access::Allowed},
        {"http://localhost:5173/", "main", "app.version", Access::Allowed},
        {"http://user@127.0.0.1:8/", "main", "app.version", Access::Allowed},
        {"asset://localhost/index.html", "main", "opener.open_url", Access::Allowed},
        {"http://127.0.0.1:41234/", "main", "window.set_title", Access::Refused},
        {"http://127.0.0.1:41234/", "main", "window.set_size", Access::Refused},
        {"http://127.0.0.1:41234/", "main", "window.close", Access::Refused},
        {"http://127.0.0.1:41234/", "main", "process.spawn", Access::Refused},
        {"http://127.0.0.1:41234/", "main", "no.such", Access::Refused},
        {"https://127.0.0.1:41234/", "main", "app.version", Access::Refused},
        {"https://localhost/", "main", "app.version", Access::Refused},
        {"http://127.0.0.2:41234/", "main", "app.version", Access::Refused},
        {"http://[::1]:41234/", "main", "app.version", Access::Refused},
        {"http://127.0.0.1.evil.example/", "main", "app.version", Access::Refused},
        {"http://example.com/", "main", "app.version", Access::Refused},
        {"file:///index.html", "main", "app.version", Access::Refused},
        {"http://127.0.0.1:41234/", "settings", "app.version", Access::Refused},
        {"http://127.0.0.1:41234/", "", "app.version", Access::Refused},
        {"asset://localhost/index.html", "mainx", "app.version", Access::Refused},
        {"", "main", "app.version", Access::Refused},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decide_access(table, c.operation, {c.window, "", c.url}, "asset"), c.expected)
            << c.operation << " from " << c.url << " in " << c.window;
}

TEST(AccessDecision, ADenialForTheOriginOverridesAGrant) {
    auto table = quarn::page_permission_table();
    // The denial covers any port and any window, but only the host name localhost. The same
    // operation from the numeric loopback address is still allowed below, which shows that a
    // denial applies to the origins it names and not to the whole operation.
    table.denied["app.version"] = {{GrantOrigin::Remote, "http://localhost:*", {"*"}, {}, std::nullopt}};
    EXPECT_EQ(decide_access(table, "app.version", {"main", "", "http://localhost:1/"}, "asset"),
              Access::Refused);
    EXPECT_EQ(decide_access(table, "app.version", {"main", "", "http://127.0.0.1:1/"}, "asset"),
              Access::Allowed);
}

// The first argument is the document's own URL and the second the committed one. When their
// origins differ the result is an empty string, which the access table above refuses, so a
// mismatch ends in a refusal.
TEST(JudgedPageUrl, IsTheDocumentsOwnUrlOnlyWhileItHasTheCommittedOrigin) {
    EXPECT_EQ(judged_page_url("http://127.0.0.1:9/pushed/path", "http://127.0.0.1:9/"),
              "http://127.0.0.1:9/pushed/path");
    // A page being left reports its own URL while the view already shows the next.
    EXPECT_EQ(judged_page_url("http://127.0.0.2:9/", "http://127.0.0.1:9/"), "");
    // A different port alone, 9 against 10, makes a different origin.
    EXPECT_EQ(judged_page_url("http://127.0.0.1:9/", "http://127.0.0.1:10/"), "");
    EXPECT_EQ(judged_page_url("http://127.0.0.1:9/", ""), "");
    // The two strings are equal, yet neither has an origin, and two missing origins must not count
    // as a match.
    EXPECT_EQ(judged_page_url("about:blank", "about:blank"), "");
}
