/*
 * Feeds text to the splitter in chosen read sizes and compares the pieces that reach the sink. The
 * tests cover where lines end, how an overlong line is cut, and how much is held back while no
 * terminator arrives. Each one relies on the order of feed calls, with finish last where an
 * unterminated rest must come out.
 */
#include "process/line_splitter.h"

#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::process::LineSplitter;

namespace {

std::vector<std::string> split(const std::vector<std::string>& chunks) {
    LineSplitter splitter;
    std::vector<std::string> lines;
    const auto sink = [&](std::string line) { lines.push_back(std::move(line)); };
    for (const auto& chunk : chunks)
        splitter.feed(chunk, sink);
    splitter.finish(sink);
    return lines;
}

struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
};

} // namespace

TEST(LineSplitter, CutsReadsIntoLinesThatKeepTheirTerminator) {
    // Which terminator counts depends on what the read still holds. In "a\rb\nc\rd" the line feed
    // ends "a\rb\n" first; the rest, "c\rd", has none, so the carriage return ends "c\r", and
    // finish delivers "d".
    const std::vector<Case> cases = {
        {"line feeds end lines", {"a\nb\n"}, {"a\n", "b\n"}},
        {"a line spans reads", {"ab", "c", "d\ne"}, {"abcd\n", "e"}},
        {"unterminated last line", {"x\nlast"}, {"x\n", "last"}},
        {"carriage return ends a line when the read has no line feed", {"10%\r20%\r"}, {"10%\r", "20%\r"}},
        {"a line feed in the read wins over an earlier carriage return",
         {"a\rb\nc\rd"},
         {"a\rb\n", "c\r", "d"}},
        {"carriage return and line feed stay one line", {"win\r\n"}, {"win\r\n"}},
        {"empty lines and empty reads", {"", "\n\n", ""}, {"\n", "\n"}},
        {"nothing at all", {}, {}},
        {"bytes are kept as they are", {std::string("\xff\0z\n", 4)}, {std::string("\xff\0z\n", 4)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split(c.chunks), c.lines) << c.name;
}

TEST(LineSplitter, PassesALongLineOnInPiecesCutBetweenCharacters) {
    // Two-, three- and four-byte characters, ill-formed and cut-short
    // sequences, so that every limit meets the inside of some sequence.
    const std::vector<std::string> lines = {
        "ab\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
        "cd\xE2\x82\xAC\xE2\x82\xAC\n",
        "\xE2\x82\xE2\x82\xAC\xF0\x9F\x98\xED\xA0\x80\x80\x80\x80\x80\xC3\xC3\xA9\xFFxyz\n",
        "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98", // unterminated
    };
    // Four bytes is the longest UTF-8 character, so the smallest limit still has room for a whole
    // one.
    for (size_t limit = 4; limit <= 9; ++limit) {
        for (const auto& line : lines) {
            // Read sizes 1, 4, 7 and so on move the read boundaries through the sequences
            // independently of the piece limit.
            for (size_t read = 1; read <= line.size(); read += 3) {
                LineSplitter splitter(limit);
                std::vector<std::string> pieces;
                const auto sink = [&](std::string piece) { pieces.push_back(std::move(piece)); };
                for (size_t at = 0; at < line.size(); at += read)
                    splitter.feed(std::string_view(line).substr(at, read), sink);
                splitter.finish(sink);

                std::string joined, decoded;
                for (const auto& piece : pieces) {
                    EXPECT_LE(piece.size(), limit);
                    EXPECT_FALSE(piece.empty());
                    joined += piece;
                    decoded += platform::decode_utf8_lossy(piece);
                }
                EXPECT_EQ(joined, line) << "limit " << limit << ", reads of " << read;
                // Joined bytes would match even after a cut inside a character. Decoding each
                // piece alone would then give replacement characters that the whole line does not
                // have.
                EXPECT_EQ(decoded, platform::decode_utf8_lossy(line))
                    << "limit " << limit << ", reads of " << read;
            }
        }
    }
}

TEST(LineSplitter, HoldsAtMostOnePieceOfALineWithoutEnd) {
    // 3 MiB without a terminator come out as they arrive, in 1 MiB pieces.
    LineSplitter splitter;
    std::vector<size_t> pieces;
    const auto sink = [&](std::string piece) { pieces.push_back(piece.size()); };
    const std::string chunk(65536, 'x');
    for (int i = 0; i < 48; ++i)
        splitter.feed(chunk, sink);
    // 48 reads of 65536 bytes make exactly 3 MiB, yet only two pieces are out: the third is full
    // but still held.
    EXPECT_EQ(pieces, (std::vector<size_t>{1 << 20, 1 << 20}));
    // The held piece has no room for the line feed, so it goes out at 1 MiB and the terminator
    // follows as a piece of 1 byte.
    splitter.feed("\n", sink);
    EXPECT_EQ(pieces, (std::vector<size_t>{1 << 20, 1 << 20, 1 << 20, 1}));
}
