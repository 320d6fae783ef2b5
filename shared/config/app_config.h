#pragma once

#include "base/result.h"
#include "base/socket_address.h"
#include "config/config_error.h"
#include "config/default_config_source.h"
#include "config/env_lookup.h"
#include "config/file_config.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarn::config {

// The default content-delivery base URL, also written in the built-in document.
inline constexpr std::string_view default_cdn_base_url = "http://cdn.quarn.example";

// The resolved configuration: environment variables over one document over
// built-in defaults.
struct AppConfig {
    std::filesystem::path workdir;
    std::filesystem::path data_root;
    std::filesystem::path database_path;
    platform::SocketAddress bind_addr;
    std::optional<std::filesystem::path> ui_root;
    std::optional<std::string> secret_key;
    std::optional<std::filesystem::path> chrome_path;
    bool chrome_headless = false;
    std::vector<std::string> cors_origins;
    LogLevel log_level = LogLevel::Info;
    AgentReasoningMode agent_reasoning_mode = AgentReasoningMode::Medium;
    std::string cdn_base_url;
    std::optional<std::string> platform_url;
    std::optional<std::string> platform_token;

    // Runs the ".env" step, finds the document and resolves against the
    // process environment. The ".env" step writes the environment, so this
    // must run before other threads exist.
    static platform::Result<AppConfig, ConfigError> load();
    // The same as load().
    static platform::Result<AppConfig, ConfigError> from_env();

    // `workdir` joined with "logs".
    std::filesystem::path logs_dir() const;
};

// The document load() reads when no variable names one: the first trusted
// one of the source tree's document, only while the running executable lies
// inside the build tree it was built in, and
// "serve/assert/config/quarn.prod.toml" under the current directory, else the
// built-in one. Each candidate that exists but is not trusted (see
// FileOwnership::Trusted) is skipped with a line on standard error.
DefaultConfigSource find_default_config_source();
// The same search with a given build-tree document and current directory;
// an empty current directory has no candidate.
DefaultConfigSource
find_default_config_source(const std::optional<std::filesystem::path>& build_tree_candidate,
                           const std::filesystem::path& current_dir);

// Resolution proper. Reads variables only through `lookup` and the user
// database only through `user_home`; touches nothing else but the named or
// default document.
platform::Result<AppConfig, ConfigError>
from_lookup_with_default(const EnvLookup& lookup, const DefaultConfigSource& source,
                         const UserHomeLookup& user_home = user_database_home_lookup());

} // namespace quarn::config
