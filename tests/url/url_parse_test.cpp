// The forms of addresses that a loopback check must see through, and the
// errors for addresses that do not parse.
#include "url/url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::url::Url;

struct Expected {
    std::string_view input;
    std::string_view href;
    std::string_view hostname;
};

void expect_parses(const Expected& expected, const Url* base = nullptr) {
    auto url = Url::parse(expected.input, base);
    ASSERT_TRUE(url) << expected.input << ": " << url.error().message();
    EXPECT_EQ(url->href(), expected.href) << expected.input;
    EXPECT_EQ(url->hostname(), expected.hostname) << expected.input;
}

TEST(UrlParse, LoopbackHostsTakeTheirCanonicalForms) {
    const Expected cases[] = {
        {"http://LOCALHOST:8080/x", "http://localhost:8080/x", "localhost"},
        {"HTTP://LocalHost./", "http://localhost./", "localhost."},
        {"http://127.1/", "http://127.0.0.1/", "127.0.0.1"},
        {"http://0x7f.0.0.1/", "http://127.0.0.1/", "127.0.0.1"},
        {"http://0x7F000001/", "http://127.0.0.1/", "127.0.0.1"},
        {"http://0177.0.0.1/", "http://127.0.0.1/", "127.0.0.1"},
        {"http://2130706433/", "http://127.0.0.1/", "127.0.0.1"},
        {"http://127.0.0.1./", "http://127.0.0.1/", "127.0.0.1"},
        {"http://%31%32%37.0.0.1/", "http://127.0.0.1/", "127.0.0.1"},
        {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/", "[::1]"},
        {"http://[::0:1]:80/", "http://[::1]/", "[::1]"},
        {"http://[::ffff:127.0.0.1]/", "http://[::ffff:7f00:1]/", "[::ffff:7f00:1]"},
        {"http://"
         "\xEF\xBC\xAC\xEF\xBC\xAF\xEF\xBC\xA3\xEF\xBC\xA1\xEF\xBC\xAC\xEF\xBC\xA8\xEF\xBC\xAF\xEF\xBC\xB3"
         "\xEF\xBC\xB4/",
         "http://localhost/", "localhost"},
    };
    for (const auto& expected : cases)
        expect_parses(expected);
}

TEST(UrlParse, PercentEncodedDotsSplitHostLabels) {
    const Expected cases[] = {
        {"http://127%2E0%2e0%2E1/", "http://127.0.0.1/", "127.0.0.1"},
        {"http://localhost%2Eevil.example/", "http://localhost.evil.example/", "localhost.evil.example"},
    };
    for (const auto& expected : cases)
        expect_parses(expected);
    // A host whose last label is a number must be a whole IPv4 address.
    EXPECT_FALSE(Url::parse("http://evil.example%2E127.0.0.1/"));
    EXPECT_FALSE(Url::parse("http://evil%2E1/"));
}

TEST(UrlParse, CredentialsNeverBecomeTheHost) {
    auto url = Url::parse("http://127.0.0.1@evil.example/");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->hostname(), "evil.example");
    EXPECT_EQ(url->username(), "127.0.0.1");
    EXPECT_EQ(url->origin(), "http://evil.example");

    url = Url::parse("http://user:pa:ss@a@LOCALHOST:1/");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->username(), "user");
    EXPECT_EQ(url->password(), "pa%3Ass%40a");
    EXPECT_EQ(url->host(), "localhost:1");
    EXPECT_EQ(url->href(), "http://user:pa%3Ass%40a@localhost:1/");
}

TEST(UrlParse, BackslashesActAsSlashesOnlyInSpecialUrls) {
    const Expected cases[] = {
        {"http:\\\\localhost\\a\\b", "http://localhost/a/b", "localhost"},
        // The backslash ends the host, so what follows "@" is path, not host.
        {"http://evil.example\\@127.0.0.1/", "http://evil.example/@127.0.0.1/", "evil.example"},
        {"sc://host/a\\b", "sc://host/a\\b", "host"},
        {"sc:\\\\host\\a", "sc:\\\\host\\a", ""},
    };
    for (const auto& expected : cases)
        expect_parses(expected);
}

TEST(UrlParse, TabsNewlinesAndOuterControlsAreRemoved) {
    const Expected cases[] = {
        {"ht\ttp://local\nhost:80\r80/a\tb", "http://localhost:8080/ab", "localhost"},
        {" \x01\x1Fhttp://localhost/ \x7F", "http://localhost/%20%7F", "localhost"},
        {std::string_view("\0http://localhost/\0", 19), "http://localhost/", "localhost"},
    };
    for (const auto& expected : cases)
        expect_parses(expected);
}

TEST(UrlParse, RelativeInputResolvesAgainstTheBase) {
    auto base = Url::parse("http://127.0.0.1:9001/api/export/?id=1#top");
    ASSERT_TRUE(base);
    const Expected cases[] = {
        {"file.zip", "http://127.0.0.1:9001/api/export/file.zip", "127.0.0.1"},
        {"../../x/%2e%2E/y?q", "http://127.0.0.1:9001/y?q", "127.0.0.1"},
        {"?id=2", "http://127.0.0.1:9001/api/export/?id=2", "127.0.0.1"},
        {"#end", "http://127.0.0.1:9001/api/export/?id=1#end", "127.0.0.1"},
        {"//LOCALHOST/", "http://localhost/", "localhost"},
        {"https:x", "https://x/", "x"},
        {"", "http://127.0.0.1:9001/api/export/?id=1", "127.0.0.1"},
    };
    for (const auto& expected : cases)
        expect_parses(expected, &*base);
}

TEST(UrlParse, GettersSplitTheUrl) {
    auto url = Url::parse("HTTPS://u:p@Example.COM:8443/a%20b/./c?x=1&y#frag ment");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->protocol(), "https:");
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->host(), "example.com:8443");
    EXPECT_EQ(url->port(), "8443");
    EXPECT_EQ(url->port_number(), 8443);
    EXPECT_EQ(url->pathname(), "/a%20b/c");
    EXPECT_EQ(url->search(), "?x=1&y");
    EXPECT_EQ(url->hash(), "#frag%20ment");
    EXPECT_EQ(url->origin(), "https://example.com:8443");

    url = Url::parse("mailto:someone@example.com?subject=hi");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->pathname(), "someone@example.com");
    EXPECT_EQ(url->hostname(), "");
    EXPECT_EQ(url->origin(), "null");
}

TEST(UrlParse, InvalidInputGetsAShortReason) {
    struct Invalid {
        std::string_view input;
        std::string_view error;
    };
    const Invalid cases[] = {
        {"", "relative URL without a base"},
        {"/export.zip", "relative URL without a base"},
        {"http://", "missing host"},
        {"http://:80/", "missing host"},
        {"http://user@/", "credentials without a host"},
        {"http://localhost:65536/", "port out of range"},
        {"http://localhost:99999999999999999999/", "port out of range"},
        {"http://localhost:8o/", "invalid port"},
        {"http://[::1/", "unclosed IPv6 address"},
        {"http://[1:2:3]/", "invalid IPv6 address"},
        {"http://127.0.0.256/", "IPv4 address out of range"},
        {"http://256.0.0.1/", "IPv4 address part out of range"},
        {"http://1.2.3.4.5/", "IPv4 address has more than four parts"},
        {"http://0x100000000/", "IPv4 address out of range"},
        {"http://local host/", "forbidden character in host"},
        {"http://a%25b/", "forbidden character in host"},
        {"http://xn--a/", "invalid international domain name"},
        {"http://\xFF\xFE/", "invalid international domain name"},
        {"http://%C2%AD/", "empty host"},
    };
    for (const auto& invalid : cases) {
        auto url = Url::parse(invalid.input);
        ASSERT_FALSE(url) << invalid.input << " parsed as " << url->href();
        EXPECT_EQ(url.error().message(), invalid.error) << invalid.input;
    }
}

TEST(UrlParse, IllFormedUtf8IsReplacedNotDropped) {
    auto url = Url::parse("http://localhost/a\xFF\xC3?b\xE2\x82#c\xF0");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->href(), "http://localhost/a%EF%BF%BD%EF%BF%BD?b%EF%BF%BD#c%EF%BF%BD");
}

} // namespace
