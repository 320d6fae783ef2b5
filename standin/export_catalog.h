#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace standin {

enum class ExportKind {
    DemoArchive,   // 200, the demo tar archive
    Sized,         // 200, /exports/sized?bytes=N: N pattern bytes
    Empty,         // 200 with an empty body
    Missing,       // 404
    Truncated,     // Content-Length promises more than is sent, then the connection drops
    RedirectAway,  // 302 to an address off loopback
    RedirectLocal, // 302 to the demo archive on this service's own address
};

enum class Listing { Archive, Fault };

struct ExportEntry {
    ExportKind kind;
    std::string_view path;
    std::string_view query; // without '?', empty for none
    std::string_view file_name;
    std::string_view title;
    std::string_view description;
    Listing listing;
};

// The exports the service offers, as the page lists them and the server
// answers them.
class ExportCatalog {
  public:
    static constexpr uint64_t truncated_promised_size = 1024 * 1024;
    static constexpr uint64_t truncated_sent_size = 64 * 1024;
    static constexpr std::string_view redirect_away_target = "http://example.com/exports/demo-project.tar";
    static constexpr std::string_view sized_path = "/exports/sized";

    static const std::vector<ExportEntry>& entries();
    static std::optional<ExportKind> kind_for_path(std::string_view path);
    static const ExportEntry& entry(ExportKind kind);
};

} // namespace standin
