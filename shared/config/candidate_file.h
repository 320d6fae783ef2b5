#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace quarn::config {

// The largest configuration document or ".env" file that is read.
inline constexpr size_t max_config_file_size = size_t{1} << 20;

// Whose files may be read.
enum class FileOwnership {
    // Any regular file: one the user named explicitly.
    Any,
    // A regular file owned by the current user or root and not writable by
    // group or others: one that a search found, which anyone who can write
    // into a shared directory may have planted.
    Trusted,
};

// What reading one candidate file gave.
struct CandidateFile {
    enum class Status { Absent, Untrusted, Unreadable, Read };

    Status status = Status::Absent;
    // The whole file when Read.
    std::string content;
    // Why the file is Absent, Untrusted or Unreadable, in words.
    std::string reason;
};

// Reads the regular file at `path`, at most max_config_file_size bytes,
// without ever blocking on a FIFO or device. The ownership rule is checked on
// the opened descriptor, so the file that is judged is the file that is read.
CandidateFile read_candidate_file(const std::filesystem::path& path, FileOwnership ownership);

// Writes the line that tells the user a found file was not used.
void report_skipped_file(const std::filesystem::path& path, std::string_view reason);

} // namespace quarn::config
