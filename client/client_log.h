#pragma once

#include "base/result.h"
#include "config/app_config.h"
#include "config/env_lookup.h"

#include <filesystem>
#include <memory>
#include <string_view>

namespace quarn {

// The client's own log, "client.log" in the logs directory under the
// configured working directory. Copies share one open file; every record is
// written through to the file before log() returns. Safe to use from any
// thread.
class ClientLogger {
  public:
    // Resolves the configuration to find the logs directory, opens the log
    // for appending and writes the first records. Never fails: problems are
    // reported on standard error and in the log itself. Runs the ".env" step,
    // so it must be called before other threads exist.
    static ClientLogger initialize();

    // The same from a resolution already made; `lookup` supplies the raw
    // variables of the fallback directory when the resolution failed.
    static ClientLogger initialize(const platform::Result<config::AppConfig, config::ConfigError>& resolved,
                                   const config::EnvLookup& lookup);

    // Writes one record per line of `message`: time, level padded to five
    // characters, target, text. Reports nothing.
    void log(std::string_view level, std::string_view target, std::string_view message) const;

    const std::filesystem::path& logs_dir() const;

  private:
    struct Inner;
    explicit ClientLogger(std::shared_ptr<Inner> inner) : m_inner(std::move(inner)) {}
    std::shared_ptr<Inner> m_inner;
};

} // namespace quarn
