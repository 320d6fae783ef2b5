/*
 * Builds configuration errors and words them for the user. A factory fixes the kind and stores one
 * or two strings, which message() later sets into a sentence. What the two strings mean depends on
 * the kind, so a factory and its case in message() must be changed together.
 */
#include "config/config_error.h"

#include "base/utf8.h"

namespace quarn::config {

namespace {

// Path bytes need not be UTF-8, and the lossy decoding makes them printable. The result is for
// display: it may no longer name the file.
std::string path_text(const std::filesystem::path& path) {
    return platform::decode_utf8_lossy(path.native());
}

} // namespace

ConfigError ConfigError::create_dir(std::filesystem::path path, std::string os_error) {
    return {Kind::CreateDir, path_text(path), std::move(os_error)};
}

// The rejected text is kept as given and ends the message, without quotes.
ConfigError ConfigError::invalid_bind_addr(std::string text) {
    return {Kind::InvalidBindAddr, std::move(text), {}};
}

ConfigError ConfigError::invalid_host(std::string text) {
    return {Kind::InvalidHost, std::move(text), {}};
}

ConfigError ConfigError::invalid_port(std::string text) {
    return {Kind::InvalidPort, std::move(text), {}};
}

ConfigError ConfigError::invalid_log_level(std::string text) {
    return {Kind::InvalidLogLevel, std::move(text), {}};
}

ConfigError ConfigError::invalid_reasoning_mode(std::string text) {
    return {Kind::InvalidReasoningMode, std::move(text), {}};
}

// Here the subject is the variable's name and the detail is the rejected text, whereas the other
// invalid-value kinds keep that text as the subject. For "maybe" the message ends in "must be true
// or false, got maybe".
ConfigError ConfigError::invalid_bool(std::string variable, std::string text) {
    return {Kind::InvalidBool, std::move(variable), std::move(text)};
}

ConfigError ConfigError::read_config(std::filesystem::path path, std::string os_error) {
    return {Kind::ReadConfig, path_text(path), std::move(os_error)};
}

// Takes text instead of a path because the built-in document has none; it is shown as
// "<embedded:quarn.prod.toml>".
ConfigError ConfigError::parse_config(std::string display_path, std::string reader_error) {
    return {Kind::ParseConfig, std::move(display_path), std::move(reader_error)};
}

std::string ConfigError::message() const {
    // Without a default label, compilers can warn when a new kind lacks a case.
    switch (m_kind) {
    case Kind::CreateDir:
        return "failed to create directory " + m_subject + ": " + m_detail;
    case Kind::InvalidBindAddr:
        return "bind address must be a socket address, got " + m_subject;
    case Kind::InvalidHost:
        return "server host must be an IP address or localhost, got " + m_subject;
    case Kind::InvalidPort:
        return "server port must be an integer between 1 and 65535, got " + m_subject;
    case Kind::InvalidLogLevel:
        return "log level must be error, warn, info, debug or trace, got " + m_subject;
    case Kind::InvalidReasoningMode:
        return "agent reasoning mode must be high, medium or low, got " + m_subject;
    case Kind::InvalidBool:
        return "boolean setting " + m_subject + " must be true or false, got " + m_detail;
    case Kind::ReadConfig:
        return "failed to read config file " + m_subject + ": " + m_detail;
    case Kind::ParseConfig:
        return "failed to parse config file " + m_subject + ": " + m_detail;
    }
    // Reached only for a kind that has no case above, which then gives an empty message.
    return {};
}

} // namespace quarn::config
