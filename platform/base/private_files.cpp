/*
 * Judges a file or directory by what its open descriptor reports. The directory path is made
 * first, then opened, and the descriptor passes through the owner and mode check before the caller
 * gets it. A failure at any step closes the descriptor through its owner.
 */
#include "base/private_files.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

Result<void> keep_private(int fd, mode_t mode) {
    struct stat status {};
    if (fstat(fd, &status) != 0)
        return fail(Error::from_syscall("fstat", errno));
    if (status.st_uid != geteuid())
        return fail(Error("owned by another user (uid " + std::to_string(status.st_uid) + ")"));
    // The mask takes in the set-id and sticky bits, so 01700 differs from 0700 and is reset.
    if ((status.st_mode & 07777) != mode && fchmod(fd, mode) != 0)
        return fail(Error::from_syscall("fchmod", errno));
    return {};
}

Result<UniqueFd> open_private_directory(const std::filesystem::path& path) {
    std::error_code error;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        return fail(Error(error.message()));
    // EEXIST also covers a path that is not a directory; O_DIRECTORY makes the open below refuse
    // that.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(Error::from_syscall("mkdir", errno));
    UniqueFd directory(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory)
        return fail(Error::from_syscall("open", errno));
    if (auto kept = keep_private(directory.get(), 0700); !kept)
        return fail(Error("the directory is " + kept.error().message()));
    return directory;
}

} // namespace platform
