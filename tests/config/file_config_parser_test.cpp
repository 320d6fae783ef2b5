/*
 * Feeds TOML text to the configuration file parser and checks either the complete error message or
 * the resulting optional sections and values. Most cases go through two helpers that fix the
 * document name and turn a result into comparable text. The final test parses the document built
 * into the program, so its defaults are held to the same rules as a file supplied by a user.
 */
#include "config/built_in_document.h"
#include "config/file_config_parser.h"

#include <gtest/gtest.h>

using namespace quarn::config;

namespace {

// The fixed name c.toml is what the expected messages contain, as the parser puts the given name
// into its errors.
platform::Result<FileConfig, ConfigError> parse(std::string_view text) {
    return parse_file_config(text, "c.toml");
}

// A document that parses gives (parsed), which equals no expected error, so wrongly accepted input
// fails the comparison and is named in the output.
std::string error_of(std::string_view text) {
    auto parsed = parse(text);
    return parsed ? "(parsed)" : parsed.error().message();
}

} // namespace

TEST(FileConfigParser, RejectsUnknownNamesWithTheAcceptedList) {
    struct Case {
        std::string_view document;
        std::string_view error;
    };
    // The wording follows the number of accepted names: one stands alone, two are joined by or,
    // and more are introduced by one of. Names and values are case-sensitive, so Server and INFO
    // are rejected. The sections agent and codex fill the same field, so having both, in either
    // order, is a duplicate reported as agent.
    const Case cases[] = {
        {"[server]\nhostname = \"x\"\n",
         "unknown field `hostname`, expected one of `bindAddr`, `host`, `port`, `corsOrigins`"},
        {"[cdn]\nbaseURL = \"x\"\n", "unknown field `baseURL`, expected `baseUrl`"},
        {"[platform]\nuri = \"x\"\n", "unknown field `uri`, expected `url` or `token`"},
        {"[codex]\nmode = \"low\"\n", "unknown field `mode`, expected `reasoningMode`"},
        {"port = 80\n",
         "unknown field `port`, expected one of `server`, `storage`, `cdn`, `platform`, `agent`, "
         "`codex`, `security`, `ui`, `logging`, `browser`"},
        {"[Server]\n",
         "unknown field `Server`, expected one of `server`, `storage`, `cdn`, `platform`, `agent`, "
         "`codex`, `security`, `ui`, `logging`, `browser`"},
        {"[server.extra]\n",
         "unknown field `extra`, expected one of `bindAddr`, `host`, `port`, `corsOrigins`"},
        {"[agent]\n[codex]\n", "duplicate field `agent`"},
        {"[codex]\nreasoningMode = \"low\"\n[agent]\n", "duplicate field `agent`"},
        {"[logging]\nlevel = \"INFO\"\n",
         "unknown variant `INFO`, expected one of `error`, `warn`, `info`, `debug`, `trace`"},
        {"[agent]\nreasoningMode = \"all-medium\"\n",
         "unknown variant `all-medium`, expected one of `high`, `medium`, `low`"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of(c.document), "failed to parse config file c.toml: " + std::string(c.error))
            << c.document;
}

TEST(FileConfigParser, ReportsTheFirstProblemInDocumentOrder) {
    // The reader sorts keys; the report must follow the document.
    EXPECT_EQ(error_of("[zzz]\n[aaa]\n"),
              "failed to parse config file c.toml: unknown field `zzz`, expected one of `server`, `storage`, "
              "`cdn`, "
              "`platform`, `agent`, `codex`, `security`, `ui`, `logging`, `browser`");
    // port is valid, so zhost is the first problem in the text, although ahost sorts before it.
    EXPECT_EQ(error_of("[server]\nport = 1\nzhost = 2\nahost = 3\n"),
              "failed to parse config file c.toml: unknown field `zhost`, expected one of `bindAddr`, "
              "`host`, `port`, "
              "`corsOrigins`");
}

TEST(FileConfigParser, RejectsValuesOfTheWrongTypeOrRange) {
    // 80.0 is refused although it is a whole number, because TOML reads it as a float; 70000 lies
    // above the highest port, 65535. The later entries are a scalar where a section belongs, a
    // repeated key, broken syntax and a byte that is not UTF-8.
    const std::string_view documents[] = {
        "[server]\nport = 70000\n",
        "[server]\nport = -1\n",
        "[server]\nport = \"80\"\n",
        "[server]\nport = 80.0\n",
        "[browser]\nheadless = \"true\"\n",
        "[server]\ncorsOrigins = \"a\"\n",
        "[server]\ncorsOrigins = [1]\n",
        "[storage]\nworkdir = 1\n",
        "server = 1\n",
        "[logging]\nlevel = 1\n",
        "[.]\n",
        "[server]\nhost = \"a\"\nhost = \"b\"\n",
        "[server\n",
        "a = \"\xff\"\n",
    };
    for (const auto document : documents) {
        const std::string error = error_of(document);
        // Only the prefix is compared, so the detail after it can change without breaking this
        // test.
        EXPECT_TRUE(error.starts_with("failed to parse config file c.toml: ")) << document << " -> " << error;
    }
}

TEST(FileConfigParser, KeepsValuesAsWritten) {
    auto parsed = parse("[server]\nport = 0\ncorsOrigins = [\" a \", \"\"]\n[storage]\nworkdir = \"\"\n"
                        "[codex]\nreasoningMode = \"high\"\n[browser]\nheadless = true\n");
    ASSERT_TRUE(parsed) << parsed.error().message();
    // Zero is kept here; the parser does not apply the lower limit of 1.
    EXPECT_EQ(parsed->server->port, 0);
    EXPECT_EQ(parsed->server->cors_origins, (std::vector<std::string>{" a ", ""}));
    // A key left out stays unset even though its section is present, unlike workdir below, which
    // is set to an empty string.
    EXPECT_FALSE(parsed->server->host);
    EXPECT_EQ(parsed->storage->workdir, "");
    // The value was written under codex and arrives in agent.
    EXPECT_EQ(parsed->agent->reasoning_mode, AgentReasoningMode::High);
    EXPECT_EQ(parsed->browser->headless, true);

    auto empty = parse("");
    ASSERT_TRUE(empty);
    // An empty document is valid and leaves these sections unset, not filled with defaults.
    EXPECT_FALSE(empty->server || empty->storage || empty->agent || empty->logging || empty->browser);
}

TEST(FileConfigParser, BuiltInDocumentHoldsTheDefaults) {
    auto parsed = parse_file_config(built_in_document(), "<embedded:quarn.prod.toml>");
    // The test must stop on failure here, since the lines below read through the result. They also
    // assume that each section they name is present.
    ASSERT_TRUE(parsed) << parsed.error().message();
    const FileConfig& c = *parsed;
    EXPECT_EQ(c.server->host, "127.0.0.1");
    EXPECT_EQ(c.server->port, 9001);
    EXPECT_FALSE(c.server->bind_addr);
    EXPECT_EQ(c.storage->workdir, "~/quarn");
    EXPECT_FALSE(c.storage->data_root);
    // Just the scheme is checked, so the host can change freely.
    EXPECT_TRUE(c.cdn->base_url->starts_with("http://"));
    EXPECT_TRUE(c.platform->url->starts_with("https://"));
    EXPECT_FALSE(c.platform->token);
    EXPECT_FALSE(c.security->secret_key);
    EXPECT_EQ(c.agent->reasoning_mode, AgentReasoningMode::Low);
    EXPECT_EQ(c.logging->level, LogLevel::Info);
    EXPECT_EQ(c.browser->headless, false);

    // Parsing drops comments, so the raw text is searched for them. The strings may match anywhere
    // in it and need not be whole lines.
    const std::string_view text = built_in_document();
    for (const std::string_view line :
         {"# quarn 本地生产配置。", "# 环境变量优先级高于本文件，未设置的项再回落到内置默认值。",
          "# 所有端口统一使用 900x。", "# 环境部署工具与 Demo 项目共用的 CDN 根地址。",
          "# 访问令牌通过 QUARN_PLATFORM_TOKEN 注入（可写入 serve/.env）。", "# 设置智能体的思考深度",
          "QUARN_CONFIG_FILE=assert/config/quarn.prod.toml",
          "请通过 QUARN_SECRET_KEY 注入，不要提交真实密钥"})
        EXPECT_NE(text.find(line), std::string_view::npos) << line;
}
