/*
 * Feeds SemanticVersion::parse() tables of valid and malformed texts. A valid text must yield the
 * right fields and print back unchanged; a malformed one must give an error that quotes it.
 */
#include "shell/semantic_version.h"

#include <gtest/gtest.h>

using platform::shell::SemanticVersion;

TEST(SemanticVersion, ParsesAndPrintsValidVersions) {
    struct Case {
        const char* text;
        std::uint64_t major, minor, patch;
        const char* pre;
        const char* build;
    };
    // Leading zeros are allowed in build metadata (+001), a lone 0 is a valid pre-release part,
    // and a hyphen may occur inside one (alpha-x).
    for (const Case& c :
         {Case{"0.1.3", 0, 1, 3, "", ""}, Case{"10.20.30", 10, 20, 30, "", ""},
          Case{"1.0.0-rc.1+build.5", 1, 0, 0, "rc.1", "build.5"},
          Case{"1.2.3-0.alpha-x", 1, 2, 3, "0.alpha-x", ""}, Case{"1.2.3+001", 1, 2, 3, "", "001"}}) {
        SCOPED_TRACE(c.text);
        auto version = SemanticVersion::parse(c.text);
        ASSERT_TRUE(version) << version.error().message();
        EXPECT_EQ(version->major, c.major);
        EXPECT_EQ(version->minor, c.minor);
        EXPECT_EQ(version->patch, c.patch);
        EXPECT_EQ(version->pre_release, c.pre);
        EXPECT_EQ(version->build, c.build);
        EXPECT_EQ(version->to_string(), c.text);
    }
}

TEST(SemanticVersion, RejectsMalformedVersionsWithTheText) {
    // The last patch number is larger than 18446744073709551615, the maximum of 64 bits, and has
    // to be refused rather than wrap around.
    for (const char* text :
         {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.x", "1.2.3-", "1.2.3+", "1.2.3-01",
          "1.2.3-a..b", "1.2.3-ä", " 1.2.3", "-1.2.3", "1.2.99999999999999999999"}) {
        SCOPED_TRACE(text);
        auto version = SemanticVersion::parse(text);
        ASSERT_FALSE(version);
        // The quotes are part of the search, so the empty text is tested too: its message must
        // contain "".
        EXPECT_NE(version.error().message().find(std::string("\"") + text + "\""), std::string::npos)
            << version.error().message();
    }
}
