#pragma once

#include "base/result.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace standin {

enum class HealthVariant {
    Standard,     // HTTP/1.1 200, the compact JSON body, connection closed
    Http10,       // the same answer with an HTTP/1.0 status line
    Pretty,       // the JSON body pretty-printed, with spaces after the colons
    OtherService, // a body that names another service
    KeepOpen,     // the standard answer, but the connection stays open
};

enum class NotUtf8Target { None, Stdout, Stderr, Both };

// The behaviour switches, read from STANDIN_* environment variables (see
// README.md). Blank values count as unset.
struct StandinOptions {
    std::chrono::milliseconds listen_delay{0};
    HealthVariant health = HealthVariant::Standard;
    std::optional<std::chrono::milliseconds> exit_after;
    int exit_code = 0;
    std::optional<std::string> last_line;
    uint64_t flood_lines = 0;
    uint64_t flood_unterminated_bytes = 0;
    std::chrono::milliseconds flood_delay{0};
    NotUtf8Target not_utf8 = NotUtf8Target::None;
    std::optional<std::string> startup_stdout;
    std::optional<std::string> startup_stderr;
    std::optional<std::string> page; // the contents of STANDIN_PAGE_FILE

    static platform::Result<StandinOptions> from_environment();
};

} // namespace standin
