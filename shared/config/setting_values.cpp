/*
 * Turns raw setting strings into typed values: trimmed text, paths under the home directory,
 * booleans, log levels and reasoning modes. The word parsers lower ASCII letters first and compare
 * with fixed words. A word that matches nothing becomes a ConfigError carrying the text as it was
 * given. No function keeps state, so they can be called in any order.
 */
#include "config/setting_values.h"

#include "base/utf8.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quarn::config {

namespace {

// Only the bytes A to Z change, so the locale plays no part and multi-byte UTF-8 sequences stay
// whole.
std::string ascii_lower(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lowered;
}

} // namespace

std::optional<std::string> non_empty(const std::optional<std::string>& value) {
    // Validity is checked first, so the trimming below only sees well-formed text.
    if (!value || !platform::is_valid_utf8(*value))
        return std::nullopt;
    const std::string_view trimmed = platform::trim_unicode_white_space(*value);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

std::filesystem::path expand_home_path(const std::filesystem::path& path, const std::filesystem::path& home) {
    const std::string& raw = path.native();
    const std::string text = platform::decode_utf8_lossy(raw);
    if (text == "~" || text == "$HOME" || text == "${HOME}")
        return home;
    // With home "/home/u", "~/data" becomes "/home/u/data". Each prefix includes its slash, so
    // "$HOMEX/a" matches none of them.
    for (const std::string_view prefix : {"$HOME/", "${HOME}/", "~/"}) {
        // The prefix is ASCII, so it has the same bytes in the raw path as in
        // the decoded text, and the rest is taken from the raw bytes.
        if (text.starts_with(prefix))
            return home / std::filesystem::path(raw.substr(prefix.size()));
    }
    return path;
}

platform::Result<bool, ConfigError> lookup_bool_value(std::string_view name, std::string_view text) {
    const std::string lowered = ascii_lower(text);
    if (lowered == "1" || lowered == "true" || lowered == "yes")
        return true;
    if (lowered == "0" || lowered == "false" || lowered == "no")
        return false;
    return platform::fail(ConfigError::invalid_bool(std::string(name), std::string(text)));
}

platform::Result<LogLevel, ConfigError> parse_log_level(std::string_view text) {
    const std::string lowered = ascii_lower(text);
    // Compares with log_level_name, so the accepted words follow the names it returns, which must
    // be lower case to match.
    for (const LogLevel level :
         {LogLevel::Error, LogLevel::Warn, LogLevel::Info, LogLevel::Debug, LogLevel::Trace}) {
        if (lowered == log_level_name(level))
            return level;
    }
    return platform::fail(ConfigError::invalid_log_level(std::string(text)));
}

platform::Result<AgentReasoningMode, ConfigError> parse_agent_reasoning_mode(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, AgentReasoningMode>, 5> words = {{
        {"high", AgentReasoningMode::High},
        {"medium", AgentReasoningMode::Medium},
        {"low", AgentReasoningMode::Low},
        {"all-medium", AgentReasoningMode::High},
        {"partial-medium", AgentReasoningMode::Medium},
    }};
    // Text that is not valid UTF-8 skips trimming. It holds a non-ASCII byte, so it cannot equal a
    // word below and ends in the error.
    const std::string trimmed(platform::is_valid_utf8(text) ? platform::trim_unicode_white_space(text)
                                                            : text);
    const std::string lowered = ascii_lower(trimmed);
    for (const auto& [word, mode] : words) {
        if (lowered == word)
            return mode;
    }
    return platform::fail(ConfigError::invalid_reasoning_mode(std::string(text)));
}

} // namespace quarn::config
