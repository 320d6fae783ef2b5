#pragma once

#include "base/result.h"
#include "base/unique_fd.h"

#include <filesystem>
#include <sys/types.h>

namespace platform {

// Files that only the user may read: the client's log, the page engine's
// cookies and storage. The checks work on open descriptors, so what is
// judged is what is used, even in a directory where others can rename.

// Refuses the open `fd` when another user owns it, and narrows its
// permission bits to `mode` when an earlier, less careful version left them
// wider.
Result<void> keep_private(int fd, mode_t mode);

// Opens the directory `path`, creating it with mode 0700 (and any missing
// parents with the usual modes) when it does not exist; an existing one must
// pass keep_private(fd, 0700).
Result<UniqueFd> open_private_directory(const std::filesystem::path& path);

} // namespace platform
