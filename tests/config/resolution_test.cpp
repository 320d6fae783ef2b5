/*
 * Feeds configuration resolution a map of variables and, where a test wants one, a TOML document,
 * then compares the resolved fields or the exact error text. Most cases go through resolve, which
 * fills in a home directory, and through error_of, which turns the outcome into text. The fixture
 * adds a temporary directory, and documents must be written there before the call that reads them.
 * Together the cases fix the order of precedence: a usable variable beats the document, and the
 * document beats the defaults. The last test leaves resolution aside and checks how the default
 * document is found on disk.
 */
#include "config/app_config.h"

#include "env_map.h"
#include "temp_dir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace quarn::config;

namespace {

using Vars = std::map<std::string, std::string>;

// Puts HOME at /home/u unless the case names HOME itself, so expected paths can be written out in
// full. An empty HOME counts as named and is left alone. The map is taken by value, so the added
// entry stays out of the caller's copy.
platform::Result<AppConfig, ConfigError>
resolve(Vars vars, const DefaultConfigSource& source = DefaultConfigSource::none()) {
    if (!vars.contains("HOME"))
        vars["HOME"] = "/home/u";
    return from_lookup_with_default(env_map(std::move(vars)), source, no_user_home());
}

// A success comes back as "(resolved)", so a case that should have failed shows up as a readable
// mismatch instead of asking a good result for its error.
std::string error_of(Vars vars, const DefaultConfigSource& source = DefaultConfigSource::none()) {
    auto resolved = resolve(std::move(vars), source);
    return resolved ? "(resolved)" : resolved.error().message();
}

// GoogleTest builds a new fixture object for each test, so file names such as c.toml can be used
// again in another test without meeting.
class ResolutionWithDocument : public ::testing::Test {
  protected:
    std::filesystem::path write(const std::string& name, std::string_view content) {
        const auto path = m_dir.path() / name;
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the path is handed back.
        std::ofstream(path) << content;
        return path;
    }
    quarn_test::TempDir m_dir;
};

} // namespace

TEST(Resolution, BuiltInDocumentWhenNothingIsSet) {
    auto c = resolve({}, DefaultConfigSource::built_in());
    ASSERT_TRUE(c) << c.error().message();
    // The paths build on one another: HOME gives /home/u, the working directory adds quarn, data
    // and logs sit below that, and the database sits below data.
    EXPECT_EQ(c->workdir, "/home/u/quarn");
    EXPECT_EQ(c->data_root, "/home/u/quarn/data");
    EXPECT_EQ(c->database_path, "/home/u/quarn/data/quarn.sqlite");
    EXPECT_EQ(c->logs_dir(), "/home/u/quarn/logs");
    EXPECT_EQ(c->bind_addr.text(), "127.0.0.1:9001");
    EXPECT_EQ(c->agent_reasoning_mode, AgentReasoningMode::Low);
    EXPECT_EQ(c->log_level, LogLevel::Info);
    EXPECT_FALSE(c->chrome_headless);
    EXPECT_EQ(c->cdn_base_url, default_cdn_base_url);
    EXPECT_TRUE(c->platform_url && c->platform_url->starts_with("https://"));
    EXPECT_FALSE(c->secret_key || c->platform_token || c->ui_root || c->chrome_path);

    // With no document at all the defaults in the code show through: the mode is Medium, not the
    // Low of the built-in document, and there is no platform URL. The CDN address is the same
    // either way.
    auto bare = resolve({});
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->agent_reasoning_mode, AgentReasoningMode::Medium);
    EXPECT_FALSE(bare->platform_url);
    EXPECT_EQ(bare->cdn_base_url, c->cdn_base_url);
}

TEST_F(ResolutionWithDocument, NamedFilesComeFirstAndAreNeverReplaced) {
    // An empty table parses but sets nothing. The Medium mode and absent platform URL below
    // therefore prove that the built-in document does not fill the gaps of a candidate that was
    // found.
    const auto candidate = write("candidate.toml", "[storage]\n");
    const auto named = write("named.toml", "[logging]\nlevel = \"trace\"\n");

    auto c = resolve({}, DefaultConfigSource::file(candidate));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->agent_reasoning_mode, AgentReasoningMode::Medium);
    EXPECT_FALSE(c->platform_url);

    // A blank QUARN_CONFIG_FILE counts as unset, so QUARN_CONFIG is asked next. Trace can come
    // from named.toml alone, as the candidate sets no level.
    auto by_second = resolve({{"QUARN_CONFIG_FILE", " \t"}, {"QUARN_CONFIG", named.string()}},
                             DefaultConfigSource::file(candidate));
    ASSERT_TRUE(by_second);
    EXPECT_EQ(by_second->log_level, LogLevel::Trace);

    const auto missing = m_dir.path() / "missing.toml";
    // QUARN_CONFIG_FILE goes before QUARN_CONFIG and its failure is final, although both the other
    // named file and the candidate could be read.
    EXPECT_EQ(error_of({{"QUARN_CONFIG_FILE", missing.string()}, {"QUARN_CONFIG", named.string()}},
                       DefaultConfigSource::file(candidate)),
              "failed to read config file " + missing.string() + ": No such file or directory");
    // A candidate that exists but is broken is not replaced by the built-in document.
    const auto broken = write("broken.toml", "[ui]\nroot = 1\n");
    // The text is valid TOML, but root has the wrong type, which is reported as a parse failure.
    // The prefix alone is compared because the parser's own detail follows it.
    EXPECT_TRUE(error_of({}, DefaultConfigSource::file(broken))
                    .starts_with("failed to parse config file " + broken.string() + ": "));
    // The lone byte E9 is not valid UTF-8. That is reported as a read failure, before any parsing,
    // even though it stands inside a comment.
    const auto latin1 = write("latin1.toml", "# caf\xe9\n");
    EXPECT_TRUE(error_of({{"QUARN_CONFIG", latin1.string()}}).starts_with("failed to read config file "));
    // The named file's failure wins over a malformed setting.
    EXPECT_TRUE(
        error_of({{"QUARN_CONFIG", missing.string()}, {"QUARN_BIND", "x"}}).starts_with("failed to read"));
}

TEST_F(ResolutionWithDocument, NamedFileMustBeASmallRegularFile) {
    // None of these may block or exhaust memory: each is a clear read error.
    const auto fifo = m_dir.path() / "fifo.toml";
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a reader
    // that does not check the file type first would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // This is 1048577 bytes, one more than the limit. The text is a single long TOML comment, so
    // its size is the one thing wrong with it.
    const auto large = write("large.toml", std::string((1 << 20) + 1, '#'));
    const std::pair<std::string, std::string> cases[] = {
        {fifo.string(), "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {m_dir.path().string(), "not a regular file"},
        {large.string(), "larger than 1 MiB"},
    };
    for (const auto& [path, reason] : cases)
        EXPECT_EQ(error_of({{"QUARN_CONFIG_FILE", path}}),
                  "failed to read config file " + path + ": " + reason);

    // Exactly 1048576 bytes still resolves, so the limit includes its own value.
    const auto largest = write("largest.toml", std::string(1 << 20, '#'));
    EXPECT_TRUE(resolve({{"QUARN_CONFIG", largest.string()}}));
}

TEST(Resolution, BindAddress) {
    struct Case {
        Vars vars;
        std::string document;
        std::string expected; // address text, or the error message
    };
    // QUARN_BIND settles the whole address, so a bad QUARN_HOST beside it goes unreported. It may
    // carry port 0, as may the document's port, while QUARN_PORT must lie between 1 and 65535.
    // Port text is decimal with an optional plus sign, so 0080 gives 80. A host given alone keeps
    // port 9001, and an IPv6 host is written without brackets but shown with them.
    const Case cases[] = {
        {{{"QUARN_BIND", " 127.0.0.1:0 "}}, "", "127.0.0.1:0"},
        {{{"QUARN_BIND", "[::1]:8080"}, {"QUARN_HOST", "bad"}}, "", "[::1]:8080"},
        {{{"QUARN_BIND", "localhost:80"}}, "", "bind address must be a socket address, got localhost:80"},
        {{{"QUARN_BIND", "127.0.0.1"}}, "", "bind address must be a socket address, got 127.0.0.1"},
        {{{"QUARN_PORT", "+8080"}}, "", "127.0.0.1:8080"},
        {{{"QUARN_PORT", "0080"}}, "", "127.0.0.1:80"},
        {{{"QUARN_PORT", "65535"}}, "", "127.0.0.1:65535"},
        {{{"QUARN_PORT", "0"}}, "", "server port must be an integer between 1 and 65535, got 0"},
        {{{"QUARN_PORT", "65536"}}, "", "server port must be an integer between 1 and 65535, got 65536"},
        {{{"QUARN_PORT", "-1"}}, "", "server port must be an integer between 1 and 65535, got -1"},
        {{{"QUARN_PORT", "+"}}, "", "server port must be an integer between 1 and 65535, got +"},
        {{{"QUARN_PORT", "99999999999999999999"}},
         "",
         "server port must be an integer between 1 and 65535, got 99999999999999999999"},
        {{{"QUARN_HOST", "LocalHost"}}, "", "127.0.0.1:9001"},
        {{{"QUARN_HOST", "::1"}}, "", "[::1]:9001"},
        {{{"QUARN_HOST", "example.org"}},
         "",
         "server host must be an IP address or localhost, got example.org"},
        {{{"QUARN_HOST", "[::1]"}}, "", "server host must be an IP address or localhost, got [::1]"},
        // The host is decided before the port.
        {{{"QUARN_HOST", "nope"}, {"QUARN_PORT", "0"}},
         "",
         "server host must be an IP address or localhost, got nope"},
        {{}, "[server]\nbindAddr = \" 10.0.0.1:7 \"\nhost = \"::1\"\n", "10.0.0.1:7"},
        {{}, "[server]\nbindAddr = \"oops \"\n", "bind address must be a socket address, got oops"},
        {{}, "[server]\nbindAddr = \"  \"\nport = 0\n", "127.0.0.1:0"},
        // Either variable set: the document's bindAddr is ignored, its host and port fill the gaps.
        {{{"QUARN_PORT", "5"}}, "[server]\nbindAddr = \"10.0.0.1:7\"\nhost = \"10.0.0.2\"\n", "10.0.0.2:5"},
        {{{"QUARN_HOST", "10.0.0.3"}}, "[server]\nbindAddr = \"10.0.0.1:7\"\nport = 8\n", "10.0.0.3:8"},
        {{{"QUARN_HOST", " "}}, "[server]\nbindAddr = \"10.0.0.1:7\"\n", "10.0.0.1:7"},
    };
    quarn_test::TempDir dir;
    for (const auto& c : cases) {
        // The same file is rewritten for each case. Opening it for output truncates it, so nothing
        // of the previous document is left over, and an empty string yields an empty document that
        // sets nothing.
        const auto path = dir.path() / "c.toml";
        std::ofstream(path) << c.document;
        auto resolved = resolve(c.vars, DefaultConfigSource::file(path));
        // Address and error message share one string comparison, so a case that fails where it
        // should succeed prints the reason.
        EXPECT_EQ(resolved ? resolved->bind_addr.text() : resolved.error().message(), c.expected)
            << c.document;
    }
}

TEST(Resolution, HomeDirectoryAndPaths) {
    struct Case {
        Vars vars;
        std::optional<std::filesystem::path> user_home;
        std::filesystem::path workdir;
    };
    // The home is looked for in HOME, then USERPROFILE, then the system lookup, and last the
    // current directory. With HOME empty and USERPROFILE at /p the result is /p/quarn although the
    // lookup offers /db. In QUARN_WORKDIR the home marks expand when they stand alone or before a
    // slash, so ~w stays as it is. A value that is blank, even by an ideographic space, or not
    // valid UTF-8 counts as unset.
    const Case cases[] = {
        {{{"HOME", " /h "}}, std::nullopt, "/h/quarn"},
        {{{"HOME", ""}, {"USERPROFILE", "/p"}}, "/db", "/p/quarn"},
        // A blank HOME is no home for the variables, but the system lookup takes it raw.
        {{{"HOME", "  "}}, "/db", "  /quarn"},
        {{{"HOME", "\xff"}}, "/db", "\xff/quarn"},
        {{{"HOME", ""}}, "/db", "/db/quarn"},
        {{{"HOME", ""}}, std::nullopt, "./quarn"},
        {{{"QUARN_WORKDIR", "~"}}, std::nullopt, "/home/u"},
        {{{"QUARN_WORKDIR", "~/w"}}, std::nullopt, "/home/u/w"},
        {{{"QUARN_WORKDIR", "~w"}}, std::nullopt, "~w"},
        {{{"QUARN_WORKDIR", "${HOME}/w"}}, std::nullopt, "/home/u/w"},
        {{{"QUARN_WORKDIR", "$HOMEDIR/w"}}, std::nullopt, "$HOMEDIR/w"},
        {{{"QUARN_WORKDIR", " \xE3\x80\x80"}}, std::nullopt, "/home/u/quarn"},
        {{{"QUARN_WORKDIR", "w\xff"}}, std::nullopt, "/home/u/quarn"},
    };
    for (const auto& c : cases) {
        Vars vars = c.vars;
        // Leaves a HOME given by the case untouched, even an empty one. The default is repeated
        // here because this test bypasses resolve in order to pass its own system lookup.
        vars.try_emplace("HOME", "/home/u");
        auto user_home = c.user_home;
        auto resolved = from_lookup_with_default(env_map(vars), DefaultConfigSource::none(),
                                                 [user_home] { return user_home; });
        ASSERT_TRUE(resolved);
        EXPECT_EQ(resolved->workdir, c.workdir) << c.workdir;
    }

    // The database follows the data root, not the working directory: $HOME becomes /home/u, which
    // gives /home/u/quarn.sqlite.
    auto c = resolve({{"QUARN_DATA_ROOT", "$HOME"}, {"QUARN_UI_ROOT", "~/ui"}, {"QUARN_CHROME_PATH", "/c"}});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->data_root, "/home/u");
    EXPECT_EQ(c->database_path, "/home/u/quarn.sqlite");
    EXPECT_EQ(c->ui_root, "/home/u/ui");
    EXPECT_EQ(c->chrome_path, "/c");
}

TEST_F(ResolutionWithDocument, DocumentPathsAreTakenAsWritten) {
    const auto doc =
        write("c.toml", "[storage]\nworkdir = \"\"\ndatabasePath = \"~/db\"\n[ui]\nroot = \" ~/x\"\n"
                        "[browser]\nchromePath = \"${HOME}\"\n");
    // The blank variable counts as unset, which lets the document's workdir through.
    auto c = resolve({{"QUARN_WORKDIR", "   "}}, DefaultConfigSource::file(doc));
    ASSERT_TRUE(c);
    // An empty workdir in the document is a value, not a gap. It is kept, and the data and logs
    // directories become relative paths.
    EXPECT_EQ(c->workdir, "");
    EXPECT_EQ(c->data_root, "data");
    EXPECT_EQ(c->database_path, "/home/u/db");
    EXPECT_EQ(c->logs_dir(), "logs");
    // Document paths are not trimmed, so the leading space keeps the tilde from being the first
    // character and nothing is expanded.
    EXPECT_EQ(c->ui_root, " ~/x");
    EXPECT_EQ(c->chrome_path, "/home/u");
}

TEST_F(ResolutionWithDocument, ListsWordsAndUrls) {
    const auto doc = write("c.toml", "[server]\ncorsOrigins = [\" a \", \"\"]\n[logging]\nlevel = \"debug\"\n"
                                     "[agent]\nreasoningMode = \"high\"\n[browser]\nheadless = true\n"
                                     "[cdn]\nbaseUrl = \" http://c/x// \"\n"
                                     "[platform]\nurl = \"https://p//\"\ntoken = \" t \"\n"
                                     "[security]\nsecretKey = \"  \"\n");
    const auto source = DefaultConfigSource::file(doc);

    auto from_document = resolve({}, source);
    ASSERT_TRUE(from_document);
    // The document's list is kept entry by entry, spaces and empty strings included, unlike the
    // variable's list further down.
    EXPECT_EQ(from_document->cors_origins, (std::vector<std::string>{" a ", ""}));
    EXPECT_EQ(from_document->log_level, LogLevel::Debug);
    EXPECT_EQ(from_document->agent_reasoning_mode, AgentReasoningMode::High);
    EXPECT_TRUE(from_document->chrome_headless);
    EXPECT_EQ(from_document->cdn_base_url, "http://c/x");
    EXPECT_EQ(from_document->platform_url, "https://p");
    EXPECT_EQ(from_document->platform_token, "t");
    EXPECT_FALSE(from_document->secret_key);

    // Each variable here competes with a value in the document. The origins split at commas into
    // five pieces, of which three are blank and dropped, leaving a and b. The blank
    // QUARN_AGENT_REASONING_MODE hands over to QUARN_CODEX_REASONING_MODE.
    auto from_variables = resolve({{"QUARN_CORS_ORIGINS", " a ,\xE3\x80\x80, ,b,"},
                                   {"QUARN_LOG_LEVEL", " WARN "},
                                   {"QUARN_AGENT_REASONING_MODE", " "},
                                   {"QUARN_CODEX_REASONING_MODE", "Partial-Medium"},
                                   {"QUARN_CHROME_HEADLESS", "NO"},
                                   {"QUARN_CDN_BASE_URL", "///"},
                                   {"QUARN_PLATFORM_URL", " / "},
                                   {"QUARN_PLATFORM_TOKEN", " tok "},
                                   {"QUARN_SECRET_KEY", "\tk\t"}},
                                  source);
    ASSERT_TRUE(from_variables) << from_variables.error().message();
    EXPECT_EQ(from_variables->cors_origins, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(from_variables->log_level, LogLevel::Warn);
    EXPECT_EQ(from_variables->agent_reasoning_mode, AgentReasoningMode::Medium);
    EXPECT_FALSE(from_variables->chrome_headless);
    // Stripping the slashes leaves nothing, and the result is the default address, not the
    // document's. The platform URL below has no default, so there the same treatment leaves it
    // unset.
    EXPECT_EQ(from_variables->cdn_base_url, default_cdn_base_url);
    EXPECT_FALSE(from_variables->platform_url);
    EXPECT_EQ(from_variables->platform_token, "tok");
    EXPECT_EQ(from_variables->secret_key, "k");

    // For this list an empty variable is an answer, "no origins", and overrides the document.
    // Invalid UTF-8, tried next, counts as unset and brings the document's list back.
    auto empty_cors = resolve({{"QUARN_CORS_ORIGINS", ""}}, source);
    ASSERT_TRUE(empty_cors);
    EXPECT_TRUE(empty_cors->cors_origins.empty());
    auto invalid_cors = resolve({{"QUARN_CORS_ORIGINS", "a\xff"}}, source);
    ASSERT_TRUE(invalid_cors);
    EXPECT_EQ(invalid_cors->cors_origins, (std::vector<std::string>{" a ", ""}));

    // The second variable is not examined once the first has a value, so its bad word causes no
    // error.
    auto agent_first =
        resolve({{"QUARN_AGENT_REASONING_MODE", "low"}, {"QUARN_CODEX_REASONING_MODE", "bad"}});
    ASSERT_TRUE(agent_first);
    EXPECT_EQ(agent_first->agent_reasoning_mode, AgentReasoningMode::Low);
}

TEST(Resolution, SettingErrorsInResolutionOrder) {
    EXPECT_EQ(error_of({{"QUARN_CHROME_HEADLESS", "on"}}),
              "boolean setting QUARN_CHROME_HEADLESS must be true or false, got on");
    EXPECT_EQ(error_of({{"QUARN_LOG_LEVEL", "Verbose"}}),
              "log level must be error, warn, info, debug or trace, got Verbose");
    // The variable is trimmed before it is parsed, so the message quotes Max without its spaces.
    EXPECT_EQ(error_of({{"QUARN_CODEX_REASONING_MODE", " Max "}}),
              "agent reasoning mode must be high, medium or low, got Max");
    // Two bad settings at once reveal which is judged first: the bind address before the log
    // level, the headless flag before the log level, and the log level before the reasoning mode.
    EXPECT_EQ(error_of({{"QUARN_BIND", "x"}, {"QUARN_LOG_LEVEL", "x"}}),
              "bind address must be a socket address, got x");
    EXPECT_EQ(error_of({{"QUARN_CHROME_HEADLESS", "x"}, {"QUARN_LOG_LEVEL", "x"}}),
              "boolean setting QUARN_CHROME_HEADLESS must be true or false, got x");
    EXPECT_EQ(error_of({{"QUARN_LOG_LEVEL", "x"}, {"QUARN_AGENT_REASONING_MODE", "x"}}),
              "log level must be error, warn, info, debug or trace, got x");
}

TEST(Resolution, DefaultDocumentSearch) {
    quarn_test::TempDir dir;
    const auto cwd = dir.path() / "work";
    const auto first = dir.path() / "src/assert/config/quarn.prod.toml";
    const auto second = cwd / "serve/assert/config/quarn.prod.toml";
    std::filesystem::create_directories(first.parent_path());
    std::filesystem::create_directories(second.parent_path());
    // Searches afresh on each call, so every change made to the disk below shows in the next
    // result.
    const auto found = [&] { return find_default_config_source(first, cwd); };

    EXPECT_EQ(found().kind(), DefaultConfigSource::Kind::BuiltIn) << "neither candidate exists";
    std::filesystem::create_directory(second);
    EXPECT_EQ(found().kind(), DefaultConfigSource::Kind::BuiltIn) << "a directory is no document";
    // The directory has to go before a file can take its name.
    std::filesystem::remove(second);
    std::ofstream(second) << "[logging]\nlevel = \"warn\"\n";
    EXPECT_EQ(found().path(), second);
    EXPECT_EQ(found().content(), "[logging]\nlevel = \"warn\"\n") << "read once, when judged";
    // The second candidate exists by now, yet an empty current directory keeps it from being
    // considered.
    EXPECT_EQ(find_default_config_source(first, {}).kind(), DefaultConfigSource::Kind::BuiltIn)
        << "no current directory";

    std::ofstream(dir.path() / "elsewhere.toml") << "";
    std::filesystem::create_symlink(dir.path() / "elsewhere.toml", first);
    EXPECT_EQ(found().path(), first) << "the build tree's document wins, through a link";
    EXPECT_EQ(find_default_config_source(std::nullopt, cwd).path(), second) << "outside the build tree";

    // A document others may write is skipped as if absent.
    chmod((dir.path() / "elsewhere.toml").c_str(), 0664);
    EXPECT_EQ(found().path(), second);
    // Mode 0646 lets others write but not the group, whereas 0664 above did the reverse, so each
    // of the two permission bits is enough to rule a document out. With both candidates gone the
    // built-in one is left.
    chmod(second.c_str(), 0646);
    EXPECT_EQ(found().kind(), DefaultConfigSource::Kind::BuiltIn);
}
