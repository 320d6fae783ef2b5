/*
 * Checks the two halves of .env support separately: parsing text into definitions, and choosing
 * which file on disk to read. The parser tests fold the definitions into a map and compare it with
 * expected values, first from inline cases and then from fixture files with JSON expectations. The
 * loader test builds one small directory tree and changes it step by step, so each expectation
 * depends on the files, modes and owners left by the steps before it.
 */
#include "config/dotenv_loader.h"
#include "config/dotenv_parser.h"

#include "file_text.h"
#include "temp_dir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

using namespace quarn::config;

namespace {

// The parser reports definitions in order and may report a key twice; assigning in that order lets
// the later one replace the earlier, so A=1 followed by A=2 ends as 2.
std::map<std::string, std::string> last_wins(const DotenvContent& content) {
    std::map<std::string, std::string> values;
    for (const auto& [key, value] : content.definitions)
        values[key] = value;
    return values;
}

using quarn_test::read_file;

void write_file(const std::filesystem::path& path, std::string_view content, mode_t mode = 0644) {
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the mode changes. The explicit chmod gives the exact mode, since the umask would
    // usually strip the group write bit from a mode such as 0664.
    std::ofstream(path, std::ios::binary) << content;
    chmod(path.c_str(), mode);
}

} // namespace

TEST(DotenvParser, Rules) {
    struct Case {
        std::string_view text;
        std::map<std::string, std::string> expected;
    };
    // Lines without an equals sign are skipped and do not count as malformed. The word export is a
    // prefix only when white space follows, so export=3 defines a key of that name. A # at the
    // start of a value or inside a word is kept, and one after white space starts a comment. In
    // double quotes an unknown escape such as \y keeps its backslash. The byte order mark stands
    // in its own literal because the A after it is a hex digit and would extend the \xBF escape.
    const Case cases[] = {
        {"A=1\n\n  # c\n\t\nB = 2 \n", {{"A", "1"}, {"B", "2"}}},
        {"export A=1\nexport\tB=2\nexport=3\n", {{"A", "1"}, {"B", "2"}, {"export", "3"}}},
        {"A=x # comment\nB=#x\nC=a#b\nD= #c\nE=a\t#c\n",
         {{"A", "x"}, {"B", "#x"}, {"C", "a#b"}, {"D", ""}, {"E", "a"}}},
        {"A='raw \\n $X # x' # c\nB=''\nC=\"\"\n", {{"A", "raw \\n $X # x"}, {"B", ""}, {"C", ""}}},
        {R"(A="n\n r\r t\t q\" b\\ x\y $HOME")", {{"A", "n\n r\r t\t q\" b\\ x\\y $HOME"}}},
        {"A=\"one\ntwo\"\nB='x\r\ny'\n", {{"A", "one\ntwo"}, {"B", "x\ny"}}},
        {"A=`x`\nB=$(id)\n", {{"A", "`x`"}, {"B", "$(id)"}}},
        {"NOEQUALS\nA=1\nexport B\n", {{"A", "1"}}},
        {"A=1\r\nB=2\rC=3", {{"A", "1"}, {"B", "2"}, {"C", "3"}}},
        {"A=1\nA=2\n", {{"A", "2"}}},
        {"\xEF\xBB\xBF"
         "A=1\n",
         {{"A", "1"}}},
        {"A=a=b==\n", {{"A", "a=b=="}}},
    };
    for (const auto& c : cases) {
        const DotenvContent content = parse_dotenv(c.text);
        EXPECT_FALSE(content.malformed_line) << c.text;
        EXPECT_EQ(last_wins(content), c.expected) << c.text;
    }
}

TEST(DotenvParser, MalformedLineEndsReadingAndKeepsWhatCameBefore) {
    struct Case {
        std::string_view text;
        std::map<std::string, std::string> kept;
        size_t line;
    };
    const Case cases[] = {
        {"A=1\nB=\"open\nC=3\n", {{"A", "1"}}, 2},
        {"A=1\n\nB='open\n", {{"A", "1"}}, 3},
        {"A=\"x\ny\"\nB=\"x\" junk\nC=1\n", {{"A", "x\ny"}}, 3},
        {"A=1\n = 2\n", {{"A", "1"}}, 2},
        {"A B=1\n", {}, 1},
        {"A=\"ends with backslash\\\"\n", {}, 1},
    };
    for (const auto& c : cases) {
        const DotenvContent content = parse_dotenv(c.text);
        EXPECT_EQ(last_wins(content), c.kept) << c.text;
        EXPECT_EQ(content.malformed_line, c.line) << c.text;
    }
}

TEST(DotenvParser, ReferenceFixtures) {
    // Where our rules differ from the fixtures' implementation: backticks are
    // no quotes here, and '#' starts a comment only after white space.
    const std::map<std::string, std::string> ours = {
        {"EMPTY_BACKTICKS", "``"},
        {"BACKTICKS", "`backticks`"},
        {"BACKTICKS_SPACED", "`    backticks    `"},
        {"DOUBLE_QUOTES_INSIDE_BACKTICKS", "`double \"quotes\" work inside backticks`"},
        {"SINGLE_QUOTES_INSIDE_BACKTICKS", "`single 'quotes' work inside backticks`"},
        {"DOUBLE_AND_SINGLE_QUOTES_INSIDE_BACKTICKS",
         "`double \"quotes\" and single 'quotes' work inside backticks`"},
        {"INLINE_COMMENTS_BACKTICKS", "`inline comments outside of"},
        {"RETAIN_INNER_QUOTES_AS_BACKTICKS", "`{\"foo\": \"bar's\"}`"},
        {"INLINE_COMMENTS_SPACE", "inline comments start with a#number sign. no space required."},
    };
    const std::filesystem::path data = std::filesystem::path(QUARN_TEST_DATA_DIR) / "dotenv";
    for (const char* name : {"basic", "bom"}) {
        const auto expected = nlohmann::json::parse(read_file(data / (std::string(name) + ".expected.json")));
        const DotenvContent content = parse_dotenv(read_file(data / (std::string(name) + ".env")));
        EXPECT_FALSE(content.malformed_line) << name;
        const auto values = last_wins(content);
        for (const auto& [key, value] : expected["expected"].items()) {
            // A key listed in ours takes our value in place of the one in the fixture.
            const auto differs = ours.find(key);
            // A missing key becomes the text (absent), so it shows up as an ordinary mismatch
            // instead of an exception from at().
            EXPECT_EQ(values.count(key) ? values.at(key) : "(absent)",
                      differs != ours.end() ? differs->second : value.get<std::string>())
                << name << " " << key;
        }
        // The check must come first: operator[] on a const json object requires the key to exist.
        if (expected.contains("absent_keys")) {
            for (const auto& key : expected["absent_keys"])
                EXPECT_FALSE(values.contains(key.get<std::string>())) << key;
        }
    }

    // A multi-line backtick value is no quote here, so its first line is kept
    // as written and the following lines (no '=') are ignored until the next
    // definition; everything else must match.
    const auto expected = nlohmann::json::parse(read_file(data / "multiline.expected.json"));
    const DotenvContent content = parse_dotenv(read_file(data / "multiline.env"));
    EXPECT_FALSE(content.malformed_line);
    const auto values = last_wins(content);
    for (const auto& [key, value] : expected["expected"].items()) {
        if (key == "MULTI_BACKTICKED")
            EXPECT_EQ(values.at(key), "`THIS");
        else
            EXPECT_EQ(values.count(key) ? values.at(key) : "(absent)", value.get<std::string>()) << key;
    }
}

TEST(DotenvLoader, NearestTrustedFileWins) {
    quarn_test::TempDir root;
    const auto middle = root.path() / "a";
    const auto start = middle / "b";
    std::filesystem::create_directories(start);

    // Holds only while no directory the upward search reaches has a .env the loader accepts.
    EXPECT_EQ(read_trusted_dotenv(start), std::nullopt);

    write_file(root.path() / ".env", "ROOT=1\n");
    EXPECT_EQ(read_trusted_dotenv(start), "ROOT=1\n");

    // Writable by group or others, or owned by someone else: passed over.
    write_file(middle / ".env", "MIDDLE=1\n", 0664);
    EXPECT_EQ(read_trusted_dotenv(start), "ROOT=1\n");
    // 0646 sets the write bit for others and not for the group, so each of the two bits is shown
    // to be enough on its own.
    chmod((middle / ".env").c_str(), 0646);
    EXPECT_EQ(read_trusted_dotenv(start), "ROOT=1\n");
    chmod((middle / ".env").c_str(), 0600);
    EXPECT_EQ(read_trusted_dotenv(start), "MIDDLE=1\n");
    // Only root may give a file away. Root can also read the file whatever its mode, so the owner
    // alone explains why it is passed over.
    if (geteuid() == 0) {
        ASSERT_EQ(chown((middle / ".env").c_str(), 54321, 54321), 0);
        EXPECT_EQ(read_trusted_dotenv(start), "ROOT=1\n");
    }

    // Not a regular file: no file at all, and no hang on a FIFO.
    std::filesystem::create_directory(start / ".env");
    EXPECT_EQ(read_trusted_dotenv(start), "ROOT=1\n");
    std::filesystem::remove(start / ".env");
    // Mode and owner are acceptable here, which leaves the file type as the only ground for
    // rejection. A plain blocking open for reading would wait until a writer appeared.
    ASSERT_EQ(mkfifo((start / ".env").c_str(), 0600), 0);
    EXPECT_EQ(read_trusted_dotenv(start), "ROOT=1\n");
    std::filesystem::remove(start / ".env");

    // A link is followed when its owner is trusted, passed over when not.
    write_file(root.path() / "linked.env", "LINKED=1\n");
    std::filesystem::create_symlink(root.path() / "linked.env", start / ".env");
    EXPECT_EQ(read_trusted_dotenv(start), "LINKED=1\n");
    if (geteuid() == 0) {
        // lchown changes the link itself and leaves linked.env with its old owner, so this checks
        // the owner of the link apart from that of its target.
        ASSERT_EQ(lchown((start / ".env").c_str(), 54321, 54321), 0);
        EXPECT_EQ(read_trusted_dotenv(start), "ROOT=1\n");
    }
}
