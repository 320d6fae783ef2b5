#include "process/line_splitter.h"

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

TEST(LineSplitter, HasNoLineLengthLimit) {
    const std::string long_line(3 * 1024 * 1024, 'x');
    std::vector<std::string> chunks;
    for (size_t at = 0; at < long_line.size(); at += 8192)
        chunks.push_back(long_line.substr(at, 8192));
    chunks.emplace_back("\n");
    const auto lines = split(chunks);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], long_line + "\n");
}
