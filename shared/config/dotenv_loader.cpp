#include "config/dotenv_loader.h"

#include "config/dotenv_parser.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace quarn::config {

namespace {

bool trusted_owner(uid_t owner) { return owner == geteuid() || owner == 0; }

enum class Candidate { Absent, Untrusted, Unreadable, Read };

// Checks the open file itself, so the file that is judged is the file that is read.
Candidate read_candidate(const std::filesystem::path& path, std::string& content) {
    struct stat link_status {};
    if (lstat(path.c_str(), &link_status) != 0)
        return Candidate::Absent;
    if (S_ISLNK(link_status.st_mode) && !trusted_owner(link_status.st_uid))
        return Candidate::Untrusted;
    // Non-blocking, so that a FIFO named .env cannot hold the start-up.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? Candidate::Absent : Candidate::Unreadable;
    struct stat file {};
    if (fstat(fd, &file) != 0) {
        close(fd);
        return Candidate::Unreadable;
    }
    if (!S_ISREG(file.st_mode)) {
        close(fd);
        return Candidate::Absent;
    }
    if (!trusted_owner(file.st_uid) || (file.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        close(fd);
        return Candidate::Untrusted;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            close(fd);
            return Candidate::Unreadable;
        }
        if (count == 0)
            break;
        content.append(buffer, static_cast<size_t>(count));
    }
    close(fd);
    return Candidate::Read;
}

} // namespace

std::optional<std::string> read_trusted_dotenv(const std::filesystem::path& start) {
    std::filesystem::path directory = start;
    for (;;) {
        std::string content;
        switch (read_candidate(directory / ".env", content)) {
        case Candidate::Read:
            return content;
        case Candidate::Unreadable:
            return std::nullopt;
        case Candidate::Absent:
        case Candidate::Untrusted:
            break;
        }
        const std::filesystem::path parent = directory.parent_path();
        if (parent == directory || parent.empty())
            return std::nullopt;
        directory = parent;
    }
}

void load_dotenv() {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    if (error)
        return;
    const auto text = read_trusted_dotenv(here);
    if (!text)
        return;
    // The last definition of a key in the file wins.
    std::map<std::string, std::string> values;
    for (auto& [key, value] : parse_dotenv(*text).definitions)
        values[key] = std::move(value);
    for (const auto& [key, value] : values) {
        if (!std::getenv(key.c_str()))
            setenv(key.c_str(), value.c_str(), 0);
    }
}

} // namespace quarn::config
