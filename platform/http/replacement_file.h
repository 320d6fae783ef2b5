#pragma once

#include "base/result.h"
#include "base/unique_fd.h"

#include <cstddef>
#include <filesystem>
#include <span>

namespace platform::http {

// A new file that takes the place of `target` only when it is complete. It is
// written as a temporary file in the target's directory and renamed over the
// target by commit(), after its data reached the disk; until then the target
// is untouched, and a file that is never committed is removed.
//
// When the target is an existing regular file, the new file gets its
// permission bits and, where the process may, its owner and group. When the
// target is a symbolic link, the link itself is replaced, never what it
// points to, and the new file gets the permissions of any new file.
//
// When the target's directory does not let a file be created in it but the
// target is an existing regular file this process may write, the data waits
// in an unnamed file in `staging_directory` instead (created if missing), and
// commit() copies it into the target in place: the target stays the same
// file, with its owner and mode, but a failure while copying leaves it
// partly written.
class ReplacementFile {
  public:
    static Result<ReplacementFile> create(const std::filesystem::path& target,
                                          const std::filesystem::path& staging_directory = {});

    ~ReplacementFile();
    ReplacementFile(ReplacementFile&&) noexcept;
    ReplacementFile& operator=(ReplacementFile&&) = delete;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    Result<void> write(std::span<const std::byte> data);
    // Syncs the data to disk and puts it in the target's place. On failure
    // the temporary file is removed at once. Call it only once.
    Result<void> commit();

    // The temporary file beside the target; empty while the data is staged
    // elsewhere.
    const std::filesystem::path& temporary_path() const { return m_temporary; }

  private:
    ReplacementFile(std::filesystem::path target, std::filesystem::path temporary, UniqueFd file,
                    UniqueFd in_place_target);
    Result<void> rename_over_target();
    Result<void> copy_into_target();
    void discard();

    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    UniqueFd m_file;
    UniqueFd m_in_place_target;
    bool m_committed = false;
};

} // namespace platform::http
