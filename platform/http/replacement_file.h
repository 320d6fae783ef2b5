#pragma once

#include "base/result.h"

#include <cstddef>
#include <filesystem>
#include <span>

namespace platform::http {

// A new file that takes the place of `target` only when it is complete. It is
// written as a temporary file in the target's directory and renamed over the
// target by commit(), after its data reached the disk; until then the target
// is untouched, and a file that is never committed is removed. When the
// target is a symbolic link, the link itself is replaced, never what it
// points to. The new file gets the permissions of any newly created file.
class ReplacementFile {
  public:
    static Result<ReplacementFile> create(const std::filesystem::path& target);

    ~ReplacementFile();
    ReplacementFile(ReplacementFile&&) noexcept;
    ReplacementFile& operator=(ReplacementFile&&) = delete;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    Result<void> write(std::span<const std::byte> data);
    // Syncs the data to disk, closes the file and renames it over the target.
    // On failure the temporary file is removed at once. Call it only once.
    Result<void> commit();

    const std::filesystem::path& temporary_path() const { return m_temporary; }

  private:
    ReplacementFile(std::filesystem::path target, std::filesystem::path temporary, int fd);
    void discard();

    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    int m_fd = -1;
    bool m_committed = false;
};

} // namespace platform::http
