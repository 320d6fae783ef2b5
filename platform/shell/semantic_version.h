#pragma once

#include "base/result.h"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::shell {

// A semantic version, major.minor.patch with optional pre-release and build
// parts ("1.2.3-rc.1+build.5").
struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;
    std::string build;

    static Result<SemanticVersion> parse(std::string_view text);
    std::string to_string() const;

    bool operator==(const SemanticVersion&) const = default;
};

} // namespace platform::shell
