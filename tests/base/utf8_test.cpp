#include "base/utf8.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Utf8, LossyDecodingReplacesEachMaximalSubpart) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"plain ascii\n", "plain ascii\n"},
        {"\xE4\xBD\xA0\xE5\xA5\xBD", "\xE4\xBD\xA0\xE5\xA5\xBD"},
        {"a\xFF"
         "b",
         "a" + fffd + "b"},
        // A truncated three-byte sequence is one maximal subpart.
        {"\xE4\xBD"
         "x",
         fffd + "x"},
        // Surrogates and overlong forms are ill-formed byte by byte.
        {"\xED\xA0\x80", fffd + fffd + fffd},
        {"\xC0\xAF", fffd + fffd},
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"\xF0\x9F\x98", fffd},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_utf8_lossy(c.input), c.expected) << c.input;
        EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected) << c.input;
    }
}

TEST(Utf8, TrimsUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(trim_unicode_white_space(" \t\n x y \r\n"), "x y");
    // U+3000 IDEOGRAPHIC SPACE and U+00A0 NO-BREAK SPACE are white space.
    EXPECT_EQ(trim_unicode_white_space("\xE3\x80\x80\xC2\xA0value\xC2\x85"), "value");
    // U+200B ZERO WIDTH SPACE is not.
    EXPECT_EQ(trim_unicode_white_space("\xE2\x80\x8Bv"), "\xE2\x80\x8Bv");
    EXPECT_EQ(trim_unicode_white_space(" \xE3\x80\x80 "), "");
    EXPECT_EQ(trim_unicode_white_space(""), "");
}
