#pragma once

#include <filesystem>
#include <string>

namespace quarn::config {

// The one failure of configuration. Each kind keeps the data its message
// shows; message() renders it.
class ConfigError {
  public:
    enum class Kind {
        CreateDir,
        InvalidBindAddr,
        InvalidHost,
        InvalidPort,
        InvalidLogLevel,
        InvalidReasoningMode,
        InvalidBool,
        ReadConfig,
        ParseConfig,
    };

    static ConfigError create_dir(std::filesystem::path path, std::string os_error);
    static ConfigError invalid_bind_addr(std::string text);
    static ConfigError invalid_host(std::string text);
    static ConfigError invalid_port(std::string text);
    static ConfigError invalid_log_level(std::string text);
    static ConfigError invalid_reasoning_mode(std::string text);
    static ConfigError invalid_bool(std::string variable, std::string text);
    static ConfigError read_config(std::filesystem::path path, std::string os_error);
    // `display_path` is a file path, or "<embedded:NAME>" for the built-in document.
    static ConfigError parse_config(std::string display_path, std::string reader_error);

    Kind kind() const { return m_kind; }
    // The rejected text, or the variable name of InvalidBool.
    const std::string& subject() const { return m_subject; }
    // The system's or the reader's description, or the rejected text of InvalidBool.
    const std::string& detail() const { return m_detail; }

    std::string message() const;

  private:
    ConfigError(Kind kind, std::string subject, std::string detail)
        : m_kind(kind), m_subject(std::move(subject)), m_detail(std::move(detail)) {}

    Kind m_kind;
    std::string m_subject;
    std::string m_detail;
};

} // namespace quarn::config
