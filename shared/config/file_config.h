#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::config {

enum class LogLevel { Error, Warn, Info, Debug, Trace };
enum class AgentReasoningMode { High, Medium, Low };

// The lower-case word of each value, as the document and the variables write it.
std::string_view log_level_name(LogLevel level);
std::string_view agent_reasoning_mode_name(AgentReasoningMode mode);

// The configuration document as written: no trimming, no expansion. An absent
// key stays absent, which resolution treats differently from an empty text.
struct FileServerConfig {
    std::optional<std::string> bind_addr;
    std::optional<std::string> host;
    std::optional<uint16_t> port;
    std::optional<std::vector<std::string>> cors_origins;
};

struct FileStorageConfig {
    std::optional<std::string> workdir;
    std::optional<std::string> data_root;
    std::optional<std::string> database_path;
};

struct FileCdnConfig {
    std::optional<std::string> base_url;
};

struct FilePlatformConfig {
    std::optional<std::string> url;
    std::optional<std::string> token;
};

struct FileAgentConfig {
    std::optional<AgentReasoningMode> reasoning_mode;
};

struct FileSecurityConfig {
    std::optional<std::string> secret_key;
};

struct FileUiConfig {
    std::optional<std::string> root;
};

struct FileLoggingConfig {
    std::optional<LogLevel> level;
};

struct FileBrowserConfig {
    std::optional<std::string> chrome_path;
    std::optional<bool> headless;
};

struct FileConfig {
    std::optional<FileServerConfig> server;
    std::optional<FileStorageConfig> storage;
    std::optional<FileCdnConfig> cdn;
    std::optional<FilePlatformConfig> platform;
    std::optional<FileAgentConfig> agent;
    std::optional<FileSecurityConfig> security;
    std::optional<FileUiConfig> ui;
    std::optional<FileLoggingConfig> logging;
    std::optional<FileBrowserConfig> browser;
};

} // namespace quarn::config
