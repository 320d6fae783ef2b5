/*
 * Checks the helpers that trim, expand and parse one setting value, apart from full resolution, by
 * comparing each result or its exact error text.
 */
#include "config/setting_values.h"

#include <gtest/gtest.h>

using namespace quarn::config;

TEST(SettingValues, NonEmptyTrimsUnicodeWhiteSpace) {
    EXPECT_EQ(non_empty(std::nullopt), std::nullopt);
    EXPECT_EQ(non_empty(""), std::nullopt);
    // U+3000 and U+00A0 count as white space, as does U+0085 on the next line, so trimming ASCII
    // blanks alone would fail here.
    EXPECT_EQ(non_empty("\xE3\x80\x80\xC2\xA0\t\n"), std::nullopt);
    EXPECT_EQ(non_empty("\xE3\x80\x80 a b\xC2\x85"), "a b");
    // One invalid UTF-8 byte makes the whole value count as absent.
    EXPECT_EQ(non_empty("ok\xff"), std::nullopt);
}

TEST(SettingValues, ExpandHomePath) {
    struct Case {
        std::filesystem::path path;
        std::filesystem::path expected;
    };
    // After "~/" is removed, "~//etc" leaves /etc, and joining an absolute path replaces the home.
    const Case cases[] = {
        {"~", "/h"},
        {"$HOME", "/h"},
        {"${HOME}", "/h"},
        {"~/a/b", "/h/a/b"},
        {"$HOME/a", "/h/a"},
        {"${HOME}/a", "/h/a"},
        {"~/", "/h/"},
        {"~//etc", "/etc"},
        {"~user/a", "~user/a"},
        {"$HOMEDIR", "$HOMEDIR"},
        {"${HOME}x", "${HOME}x"},
        {"a/~", "a/~"},
        {"", ""},
        {"~/\xff", "/h/\xff"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expand_home_path(c.path, "/h"), c.expected) << c.path;
}

TEST(SettingValues, WordsOfBooleansLevelsAndModes) {
    for (const auto* word : {"1", "true", "YES", "True"})
        EXPECT_TRUE(*lookup_bool_value("V", word)) << word;
    for (const auto* word : {"0", "false", "No", "FALSE"})
        EXPECT_FALSE(*lookup_bool_value("V", word)) << word;
    // This parser does not trim, so " true" is refused, and full-width letters are not taken for
    // ASCII ones.
    for (const auto* word : {"on", "off", "2", " true", "ｔｒｕｅ"})
        EXPECT_EQ(lookup_bool_value("V", word).error().message(),
                  std::string("boolean setting V must be true or false, got ") + word);

    EXPECT_EQ(*parse_log_level("TRACE"), LogLevel::Trace);
    EXPECT_EQ(*parse_log_level("Error"), LogLevel::Error);
    EXPECT_EQ(parse_log_level("warning").error().message(),
              "log level must be error, warn, info, debug or trace, got warning");

    EXPECT_EQ(*parse_agent_reasoning_mode("\xE3\x80\x80 HIGH "), AgentReasoningMode::High);
    EXPECT_EQ(*parse_agent_reasoning_mode("all-medium"), AgentReasoningMode::High);
    EXPECT_EQ(*parse_agent_reasoning_mode("PARTIAL-MEDIUM"), AgentReasoningMode::Medium);
    // Trimming serves the comparison alone: the message quotes the input with its spaces.
    EXPECT_EQ(parse_agent_reasoning_mode(" Max ").error().message(),
              "agent reasoning mode must be high, medium or low, got  Max ");
}
