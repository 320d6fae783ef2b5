/*
 * Checks brotli_decode() alone and then through AssetTable, which takes compressed entries and
 * hands out decoded ones. The table tests keep two outcomes apart: an unknown path is a successful
 * read with nothing in it, while a damaged entry is an error that names the path and carries the
 * decoder's message.
 */
#include "brotli_fixture.h"
#include "shell/asset_table.h"
#include "shell/brotli.h"

#include <gtest/gtest.h>

using platform::shell::AssetTable;
using platform::shell::brotli_decode;

TEST(Brotli, DecodesWholeStreamsAndRejectsDamagedOnes) {
    const std::string text(100000, 'q'); // larger than one output buffer
    const auto compressed = quarn_test::brotli_compress(text);
    auto decoded = brotli_decode(compressed);
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_EQ(*decoded, text);

    auto empty = brotli_decode(quarn_test::brotli_compress(""));
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, "");

    // Half a stream is a valid beginning, so the decoder runs out of input rather than meeting bad
    // data, and the message must say so.
    std::span<const std::uint8_t> truncated(compressed.data(), compressed.size() / 2);
    EXPECT_EQ(brotli_decode(truncated).error().message(), "brotli: truncated stream");

    // The stream itself is whole and decodes; the single extra byte alone must make the call fail.
    auto trailing = compressed;
    trailing.push_back(0);
    EXPECT_EQ(brotli_decode(trailing).error().message(), "brotli: data after the end of the stream");

    const std::vector<std::uint8_t> garbage{0xff, 0xff, 0xff, 0xff};
    auto bad = brotli_decode(garbage);
    ASSERT_FALSE(bad);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(bad.error().message().rfind("brotli: ", 0), 0u);
}

TEST(AssetTable, ServesDecodedEntriesWithTheirContentType) {
    // The table refers to these bytes, so the vectors are declared before it and are destroyed
    // after it.
    const auto page = quarn_test::brotli_compress("<!doctype html>\n");
    const auto style = quarn_test::brotli_compress("p{}");
    const std::vector<std::uint8_t> damaged{1, 2, 3};
    AssetTable table;
    table.add("/index.html", page);
    table.add("/css/site.css", style);
    table.add("/broken.js", damaged);

    auto index = table.read("/index.html");
    // The outer check is for an error, the inner one for an entry; dereferencing needs both.
    ASSERT_TRUE(index && *index);
    EXPECT_EQ((*index)->content, "<!doctype html>\n");
    EXPECT_EQ((*index)->content_type, "text/html");

    auto root = table.read("/");
    ASSERT_TRUE(root && *root);
    EXPECT_EQ((*root)->content, "<!doctype html>\n");

    auto css = table.read("/css/site.css");
    ASSERT_TRUE(css && *css);
    EXPECT_EQ((*css)->content_type, "text/css");

    auto missing = table.read("/missing.html");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);

    auto broken = table.read("/broken.js");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().message().rfind("asset /broken.js is damaged: brotli: ", 0), 0u);
}

// /app.min.js counts as js, not min.js. In /v1.2/readme the dot belongs to a directory, so the
// file has no extension and gets the fallback type.
TEST(AssetTable, ContentTypeFollowsTheLastExtensionOfTheFileName) {
    for (const auto& [path, type] :
         std::vector<std::pair<const char*, const char*>>{{"/a.html", "text/html"},
                                                          {"/app.min.js", "text/javascript"},
                                                          {"/data.json", "application/json"},
                                                          {"/logo.svg", "image/svg+xml"},
                                                          {"/v1.2/readme", "application/octet-stream"},
                                                          {"/noext", "application/octet-stream"}}) {
        EXPECT_EQ(AssetTable::content_type_for(path), type) << path;
    }
}
