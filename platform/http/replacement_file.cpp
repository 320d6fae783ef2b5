#include "http/replacement_file.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>

namespace platform::http {

namespace {

constexpr int max_name_attempts = 64;
// Keeps the temporary name within NAME_MAX whatever the target's length.
constexpr std::size_t max_name_prefix = 64;

std::string random_suffix() {
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    std::string suffix(8, ' ');
    for (char& c : suffix)
        c = alphabet[pick(generator)];
    return suffix;
}

} // namespace

ReplacementFile::ReplacementFile(std::filesystem::path target, std::filesystem::path temporary, int fd)
    : m_target(std::move(target)), m_temporary(std::move(temporary)), m_fd(fd) {}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : m_target(std::move(other.m_target)), m_temporary(std::move(other.m_temporary)), m_fd(other.m_fd),
      m_committed(other.m_committed) {
    other.m_fd = -1;
    other.m_temporary.clear();
}

ReplacementFile::~ReplacementFile() {
    discard();
}

Result<ReplacementFile> ReplacementFile::create(const std::filesystem::path& target) {
    std::filesystem::path directory = target.parent_path();
    if (directory.empty())
        directory = ".";
    std::string prefix = "." + target.filename().native().substr(0, max_name_prefix) + ".";
    for (int attempt = 0; attempt < max_name_attempts; ++attempt) {
        std::filesystem::path temporary = directory / (prefix + random_suffix() + ".part");
        // Created like any new file (0666 less the umask, or the directory's
        // default ACL), so the saved file gets the usual permissions.
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return ReplacementFile(target, std::move(temporary), fd);
        if (errno != EEXIST)
            return fail(Error::from_errno(errno));
    }
    return fail(Error::from_errno(EEXIST));
}

Result<void> ReplacementFile::write(std::span<const std::byte> data) {
    while (!data.empty()) {
        ssize_t written = ::write(m_fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(Error::from_errno(errno));
        }
        data = data.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

Result<void> ReplacementFile::commit() {
    int error = 0;
    if (::fsync(m_fd) != 0)
        error = errno;
    // Some file systems report a failed write only when the file is closed.
    if (::close(m_fd) != 0 && error == 0)
        error = errno;
    m_fd = -1;
    if (error == 0 && ::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        discard();
        return fail(Error::from_errno(error));
    }
    m_committed = true;
    return {};
}

void ReplacementFile::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_committed && !m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

} // namespace platform::http
