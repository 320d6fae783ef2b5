/*
 * Finds built-in files by path and decodes them on request. add keeps a view of the compressed
 * bytes without copying them, contains and compressed look at the entries as stored, and read
 * decodes anew on each call and labels the result through content_type_for.
 */
#include "shell/asset_table.h"

#include "shell/brotli.h"

#include <array>
#include <utility>

namespace platform::shell {

// Adding a path again replaces its earlier entry.
void AssetTable::add(std::string path, std::span<const std::uint8_t> brotli_data) {
    m_entries.insert_or_assign(std::move(path), brotli_data);
}

bool AssetTable::contains(std::string_view path) const {
    return m_entries.find(path) != m_entries.end();
}

std::optional<std::span<const std::uint8_t>> AssetTable::compressed(std::string_view path) const {
    const auto it = m_entries.find(path);
    if (it == m_entries.end())
        return std::nullopt;
    return it->second;
}

Result<std::optional<AssetTable::Asset>> AssetTable::read(std::string_view path) const {
    // Rewritten before the lookup so that the content type also comes from "/index.html". contains
    // and compressed do not know this alias.
    if (path == "/")
        path = "/index.html";
    const auto it = m_entries.find(path);
    if (it == m_entries.end())
        return std::optional<Asset>();
    auto content = brotli_decode(it->second);
    if (!content)
        return fail(Error("asset " + it->first + " is damaged: " + content.error().message()));
    return std::optional<Asset>(Asset{std::move(*content), content_type_for(path)});
}

std::string AssetTable::content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> types{{
        {".html", "text/html"},
        {".htm", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".wasm", "application/wasm"},
        {".woff2", "font/woff2"},
        {".txt", "text/plain"},
    }};
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot counts only after the last slash: "/app.min.js" gives ".js", while "/v1.2/readme" has
    // its dot at 3 and last slash at 5 and falls through to the default. The comparison is
    // case-sensitive, so ".PNG" does too.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        const std::string_view extension = path.substr(dot);
        for (const auto& [suffix, type] : types)
            if (extension == suffix)
                return std::string(type);
    }
    return "application/octet-stream";
}

} // namespace platform::shell
