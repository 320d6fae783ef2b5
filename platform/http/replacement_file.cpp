#include "http/replacement_file.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform::http {

namespace {

constexpr int max_name_attempts = 64;
// Keeps the temporary name within NAME_MAX whatever the target's length.
constexpr std::size_t max_name_prefix = 64;
constexpr std::size_t copy_buffer_size = 64 * 1024;

std::string random_suffix() {
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string suffix(8, ' ');
    for (char& c : suffix)
        c = alphabet[pick(generator)];
    return suffix;
}

struct NewFile {
    std::filesystem::path path;
    UniqueFd fd;
};

// A file of a name not taken yet in `directory`, created like any new file
// (0666 less the umask, or the directory's default ACL).
Result<NewFile> create_unique(const std::filesystem::path& directory, const std::string& prefix, int flags) {
    for (int attempt = 0; attempt < max_name_attempts; ++attempt) {
        std::filesystem::path path = directory / (prefix + random_suffix() + ".part");
        UniqueFd fd(::open(path.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd)
            return NewFile{std::move(path), std::move(fd)};
        if (errno != EEXIST)
            return fail(Error::from_syscall("open", errno));
    }
    return fail(Error::from_syscall("open", EEXIST));
}

// Gives the new file the owner, group and permission bits of the file it
// replaces. The owner goes first, as a change of owner may clear mode bits.
// Set-id and sticky bits are not carried over to downloaded data.
Result<void> take_over_attributes(int fd, const struct stat& replaced) {
    if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0)
        if (::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) != 0) {
            // Not even the group: the new file keeps the process's own.
        }
    if (::fchmod(fd, replaced.st_mode & 0777) != 0)
        return fail(Error::from_syscall("fchmod", errno));
    return {};
}

// An unnamed file in `directory`, gone as soon as it is closed. A missing
// directory is created private to the user.
Result<UniqueFd> create_staging_file(const std::filesystem::path& directory) {
    std::error_code ignored; // a parent that cannot be made fails the mkdir below
    std::filesystem::create_directories(directory.parent_path(), ignored);
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(Error::from_syscall("mkdir", errno));
    auto staged = create_unique(directory, ".export.", O_RDWR);
    if (!staged)
        return fail(staged.take_error());
    ::unlink(staged->path.c_str());
    return std::move(staged->fd);
}

Result<void> write_all(int fd, std::span<const std::byte> data) {
    while (!data.empty()) {
        ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(Error::from_syscall("write", errno));
        }
        data = data.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

} // namespace

ReplacementFile::ReplacementFile(std::filesystem::path target, std::filesystem::path temporary, UniqueFd file,
                                 UniqueFd in_place_target)
    : m_target(std::move(target)), m_temporary(std::move(temporary)), m_file(std::move(file)),
      m_in_place_target(std::move(in_place_target)) {}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : m_target(std::move(other.m_target)), m_temporary(std::move(other.m_temporary)),
      m_file(std::move(other.m_file)), m_in_place_target(std::move(other.m_in_place_target)),
      m_committed(other.m_committed) {
    other.m_temporary.clear();
}

ReplacementFile::~ReplacementFile() {
    discard();
}

Result<ReplacementFile> ReplacementFile::create(const std::filesystem::path& target,
                                                const std::filesystem::path& staging_directory) {
    std::filesystem::path directory = target.parent_path();
    if (directory.empty())
        directory = ".";
    struct stat existing {};
    const bool replaces_a_file = ::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);

    auto beside =
        create_unique(directory, "." + target.filename().native().substr(0, max_name_prefix) + ".", O_WRONLY);
    if (beside) {
        ReplacementFile file(target, std::move(beside->path), std::move(beside->fd), UniqueFd());
        if (replaces_a_file)
            if (auto taken = take_over_attributes(file.m_file.get(), existing); !taken)
                return fail(taken.error());
        return file;
    }

    const int error = beside.error().code();
    if ((error != EACCES && error != EPERM) || !replaces_a_file || staging_directory.empty())
        return fail(beside.take_error());
    // Opened now, so that a target that cannot be written fails before the
    // download rather than after it. Its failure says no more than the
    // first one, so that one is reported.
    UniqueFd in_place(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in_place)
        return fail(beside.take_error());
    auto staged = create_staging_file(staging_directory);
    if (!staged)
        return fail(staged.take_error());
    return ReplacementFile(target, {}, std::move(*staged), std::move(in_place));
}

Result<void> ReplacementFile::write(std::span<const std::byte> data) {
    return write_all(m_file.get(), data);
}

Result<void> ReplacementFile::commit() {
    auto done = m_in_place_target ? copy_into_target() : rename_over_target();
    if (!done) {
        discard();
        return done;
    }
    m_committed = true;
    return {};
}

Result<void> ReplacementFile::rename_over_target() {
    const bool synced = ::fsync(m_file.get()) == 0;
    const int sync_error = errno;
    // Some file systems report a failed write only when the file is closed,
    // so the file is closed whether or not the sync failed.
    if (::close(m_file.release()) != 0 && synced)
        return fail(Error::from_syscall("close", errno));
    if (!synced)
        return fail(Error::from_syscall("fsync", sync_error));
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return fail(Error::from_syscall("rename", errno));
    return {};
}

Result<void> ReplacementFile::copy_into_target() {
    if (::lseek(m_file.get(), 0, SEEK_SET) != 0)
        return fail(Error::from_syscall("lseek", errno));
    std::vector<std::byte> buffer(copy_buffer_size);
    off_t size = 0;
    for (;;) {
        ssize_t count = ::read(m_file.get(), buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return fail(Error::from_syscall("read", errno));
        if (count == 0)
            break;
        if (auto written = write_all(m_in_place_target.get(), std::span(buffer).first(std::size_t(count)));
            !written)
            return written;
        size += count;
    }
    if (::ftruncate(m_in_place_target.get(), size) != 0)
        return fail(Error::from_syscall("ftruncate", errno));
    if (::fsync(m_in_place_target.get()) != 0)
        return fail(Error::from_syscall("fsync", errno));
    if (::close(m_in_place_target.release()) != 0)
        return fail(Error::from_syscall("close", errno));
    return {};
}

void ReplacementFile::discard() {
    m_file.reset();
    m_in_place_target.reset();
    if (!m_committed && !m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

} // namespace platform::http
