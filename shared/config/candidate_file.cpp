/*
 * Reads a configuration file of limited size into memory after judging whether it may be used.
 * read_candidate_file() looks at the link if ownership matters, opens the file, judges the open
 * descriptor and only then reads. Each way out is a CandidateFile whose status tells whether
 * content or reason is filled. Reporting is a separate call, so the caller decides whether a
 * skipped file deserves a line.
 */
#include "config/candidate_file.h"

#include "base/unique_fd.h"
#include "base/utf8.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarn::config {

namespace {

using Status = CandidateFile::Status;

// The effective user counts, as it is the one whose rights normally govern opening files. Root is
// accepted because it could change the file anyway.
bool trusted_owner(uid_t owner) {
    return owner == geteuid() || owner == 0;
}

CandidateFile outcome(Status status, std::string reason) {
    return {status, {}, std::move(reason)};
}

CandidateFile failure(int error) {
    // ENOTDIR also means absent: for "a/b" it says that "a" is not a directory. Other errors, such
    // as EACCES, mean that something may be there.
    const Status status = error == ENOENT || error == ENOTDIR ? Status::Absent : Status::Unreadable;
    return outcome(status, std::strerror(error));
}

std::string foreign_owner(uid_t owner) {
    return "owned by another user (uid " + std::to_string(owner) + ")";
}

// Why `file` must not be used, or nothing.
std::string untrusted_reason(const struct stat& file, FileOwnership ownership) {
    // This comes before the ownership test, so directories and devices are refused even under
    // FileOwnership::Any.
    if (!S_ISREG(file.st_mode))
        return "not a regular file";
    if (ownership == FileOwnership::Any)
        return {};
    if (!trusted_owner(file.st_uid))
        return foreign_owner(file.st_uid);
    if ((file.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "writable by group or others";
    return {};
}

} // namespace

CandidateFile read_candidate_file(const std::filesystem::path& path, FileOwnership ownership) {
    if (ownership == FileOwnership::Trusted) {
        // A link planted by someone else is theirs to point anywhere, at a
        // file of ours included.
        struct stat link {};
        // lstat() is needed because stat() would follow the link and report the owner of its
        // target.
        if (lstat(path.c_str(), &link) != 0)
            return failure(errno);
        if (S_ISLNK(link.st_mode) && !trusted_owner(link.st_uid))
            return outcome(Status::Untrusted, "a symbolic link " + foreign_owner(link.st_uid));
    }
    // Non-blocking, so that a FIFO cannot hold the start-up.
    platform::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd)
        return failure(errno);
    struct stat file {};
    if (fstat(fd.get(), &file) != 0)
        return failure(errno);
    if (std::string reason = untrusted_reason(file, ownership); !reason.empty())
        return outcome(Status::Untrusted, std::move(reason));

    const std::string too_large = "larger than " + std::to_string(max_config_file_size >> 20) + " MiB";
    // This early test saves reading a file that is plainly too big. The limit itself is allowed:
    // 1048576 bytes pass, one more does not.
    if (static_cast<size_t>(file.st_size) > max_config_file_size)
        return outcome(Status::Unreadable, too_large);
    CandidateFile read{Status::Read, {}, {}};
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        // A signal interrupted the call before any data arrived, so it is simply repeated.
        if (count < 0 && errno == EINTR)
            continue;
        // What was read so far is dropped, so a partial file is not returned as content.
        if (count < 0)
            return failure(errno);
        if (count == 0)
            return read;
        // The file may have grown since it was measured.
        if (read.content.size() + static_cast<size_t>(count) > max_config_file_size)
            return outcome(Status::Unreadable, too_large);
        read.content.append(buffer, static_cast<size_t>(count));
    }
}

void report_skipped_file(const std::filesystem::path& path, std::string_view reason) {
    // The line is put together first so that it goes out in one write() call.
    std::string line = "ignoring " + platform::decode_utf8_lossy(path.native()) + ": ";
    line += reason;
    line += '\n';
    // Standard error is best effort: there is nowhere else to say it.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

} // namespace quarn::config
