#pragma once

#include <filesystem>

namespace quarn::config {

// Which document to read when no variable names one.
class DefaultConfigSource {
public:
    enum class Kind { None, File, BuiltIn };

    static DefaultConfigSource none() { return DefaultConfigSource(Kind::None, {}); }
    static DefaultConfigSource file(std::filesystem::path path) { return DefaultConfigSource(Kind::File, std::move(path)); }
    static DefaultConfigSource built_in() { return DefaultConfigSource(Kind::BuiltIn, {}); }

    Kind kind() const { return m_kind; }
    const std::filesystem::path& path() const { return m_path; }

private:
    DefaultConfigSource(Kind kind, std::filesystem::path path) : m_kind(kind), m_path(std::move(path)) {}

    Kind m_kind;
    std::filesystem::path m_path;
};

} // namespace quarn::config
