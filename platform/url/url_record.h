#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::url {

bool is_special_scheme(std::string_view scheme);
std::optional<uint16_t> default_port(std::string_view scheme);

// Two code points: an ASCII letter, then ":" or "|" (only ":" when normalized).
bool is_windows_drive_letter(std::u32string_view text);
bool is_normalized_windows_drive_letter(std::string_view text);

// The parts of a parsed URL, each already percent-encoded as it serializes.
struct UrlRecord {
    std::string scheme;
    std::string username;
    std::string password;
    // Serialized; null and empty differ ("a:b" has none, "file:///b" an empty one).
    std::optional<std::string> host;
    std::optional<uint16_t> port;
    // Set for URLs like "mailto:x" whose path is one opaque string.
    std::optional<std::string> opaque_path;
    std::vector<std::string> path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool is_special() const { return is_special_scheme(scheme); }
    bool includes_credentials() const { return !username.empty() || !password.empty(); }
    // Drops the last segment, except a lone drive letter of a file URL.
    void shorten_path();

    std::string serialize_path() const;
    std::string serialize() const;
};

} // namespace platform::url
