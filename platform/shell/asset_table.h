#pragma once

#include "base/result.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform::shell {

// The application's own files, built into the program. Keys are absolute
// paths ("/index.html"); each entry is stored compressed with Brotli and
// points at data that lives as long as the program.
class AssetTable {
  public:
    struct Asset {
        std::string content;
        std::string content_type;
    };

    void add(std::string path, std::span<const std::uint8_t> brotli_data);

    bool contains(std::string_view path) const;
    std::size_t size() const { return m_entries.size(); }
    // The stored (compressed) form of an entry.
    std::optional<std::span<const std::uint8_t>> compressed(std::string_view path) const;

    // The decoded entry with the content type its extension gives. "/" stands
    // for "/index.html". Nothing when there is no such entry; an error when
    // the stored data does not decode.
    Result<std::optional<Asset>> read(std::string_view path) const;

    static std::string content_type_for(std::string_view path);

  private:
    std::map<std::string, std::span<const std::uint8_t>, std::less<>> m_entries;
};

} // namespace platform::shell
