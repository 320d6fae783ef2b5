#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quarn::config {

// Which document to read when no variable names one.
class DefaultConfigSource {
  public:
    enum class Kind { None, File, BuiltIn };

    static DefaultConfigSource none() { return DefaultConfigSource(Kind::None, {}, {}); }
    // The document at `path`, read when the configuration is resolved.
    static DefaultConfigSource file(std::filesystem::path path) {
        return DefaultConfigSource(Kind::File, std::move(path), {});
    }
    // The document that the search found at `path` and already read, so that
    // the content that was judged trustworthy is the content used.
    static DefaultConfigSource found(std::filesystem::path path, std::string content) {
        return DefaultConfigSource(Kind::File, std::move(path), std::move(content));
    }
    static DefaultConfigSource built_in() { return DefaultConfigSource(Kind::BuiltIn, {}, {}); }

    Kind kind() const { return m_kind; }
    const std::filesystem::path& path() const { return m_path; }
    // The content of a found document; nothing for a File still to be read.
    const std::optional<std::string>& content() const { return m_content; }

  private:
    DefaultConfigSource(Kind kind, std::filesystem::path path, std::optional<std::string> content)
        : m_kind(kind), m_path(std::move(path)), m_content(std::move(content)) {}

    Kind m_kind;
    std::filesystem::path m_path;
    std::optional<std::string> m_content;
};

} // namespace quarn::config
