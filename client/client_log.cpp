#include "client_log.h"

#include "base/private_files.h"
#include "base/utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quarn {

namespace {

// The local date and time of the last second a record was written in,
// "YYYY-MM-DD HH:MM:SS": formatting it is the dearest part of a record.
struct FormattedSecond {
    time_t second = -1;
    char text[32] = {};
    size_t length = 0;
};

} // namespace

struct ClientLogger::Inner {
    std::filesystem::path logs_dir;
    std::mutex lock;
    // -1 when the log was not opened or a write failed.
    int fd = -1;
    FormattedSecond formatted; // under the lock

    ~Inner() {
        if (fd >= 0)
            ::close(fd);
    }

    void close_file() {
        ::close(fd);
        fd = -1;
    }
};

namespace {

std::filesystem::path fallback_logs_dir(const config::EnvLookup& lookup) {
    if (auto workdir = lookup("QUARN_WORKDIR"))
        return std::filesystem::path(*workdir) / "logs";
    auto home = lookup("USERPROFILE");
    if (!home)
        home = lookup("HOME");
    if (home)
        return std::filesystem::path(*home) / "quarn" / "logs";
    return "logs";
}

// Appends the local time of now, to the millisecond.
void append_timestamp(std::string& out, FormattedSecond& formatted) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec != formatted.second) {
        tm local{};
        localtime_r(&now.tv_sec, &local);
        formatted.length = std::strftime(formatted.text, sizeof formatted.text, "%Y-%m-%d %H:%M:%S", &local);
        formatted.second = now.tv_sec;
    }
    const auto millis = static_cast<unsigned>(now.tv_nsec / 1000000) % 1000;
    out.append(formatted.text, formatted.length);
    out += '.';
    out += static_cast<char>('0' + millis / 100);
    out += static_cast<char>('0' + millis / 10 % 10);
    out += static_cast<char>('0' + millis % 10);
}

// The end of the line that starts at `start`: the next CR, LF or the end.
// `next` is where the following line starts; CRLF counts as one break.
size_t line_end(std::string_view text, size_t start, size_t& next) {
    const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    next = end + 1;
    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n')
        ++next;
    return end;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

void report_open_failure(const std::filesystem::path& logs_dir, const std::string& reason) {
    const std::string line = "failed to open client.log in " +
                             platform::decode_utf8_lossy(logs_dir.native()) + ": " + reason + "\n";
    write_all(STDERR_FILENO, line);
}

// The log holds the service's port and all it prints: the directory is 0700
// and the file 0600, both ours. Nothing is followed or used that another user
// could have put in place of either.
int open_log(const std::filesystem::path& logs_dir) {
    auto directory = platform::open_private_directory(logs_dir);
    if (!directory) {
        report_open_failure(logs_dir, directory.error().message());
        return -1;
    }
    // Non-blocking, so that a FIFO in its place cannot hold the start-up.
    platform::UniqueFd file(
        ::openat(directory->get(), "client.log",
                 O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600));
    if (!file) {
        report_open_failure(logs_dir,
                            errno == ELOOP ? "client.log is a symbolic link" : std::strerror(errno));
        return -1;
    }
    // A second name for the file could be another file of ours, linked in
    // while the directory was open to others.
    struct stat status {};
    if (fstat(file.get(), &status) == 0 && (!S_ISREG(status.st_mode) || status.st_nlink != 1)) {
        report_open_failure(logs_dir, "client.log is not a regular file with one name");
        return -1;
    }
    if (auto kept = platform::keep_private(file.get(), 0600); !kept) {
        report_open_failure(logs_dir, "client.log is " + kept.error().message());
        return -1;
    }
    return file.release();
}

} // namespace

ClientLogger ClientLogger::initialize() {
    // Resolution comes first: its ".env" step may set the variables the fallback reads.
    const auto resolved = config::AppConfig::from_env();
    return initialize(resolved, config::process_env_lookup());
}

ClientLogger
ClientLogger::initialize(const platform::Result<config::AppConfig, config::ConfigError>& resolved,
                         const config::EnvLookup& lookup) {
    auto inner = std::make_shared<Inner>();
    std::string config_failure;
    if (resolved) {
        inner->logs_dir = resolved->logs_dir();
    } else {
        inner->logs_dir = fallback_logs_dir(lookup);
        config_failure = "failed to read serve logging config: " + resolved.error().message();
    }
    inner->fd = open_log(inner->logs_dir);

    ClientLogger logger(std::move(inner));
    if (!config_failure.empty())
        logger.log("error", "config", config_failure);
    logger.log("info", "shell",
               "client logger initialized at " + platform::decode_utf8_lossy(logger.logs_dir().native()));
    return logger;
}

const std::filesystem::path& ClientLogger::logs_dir() const {
    return m_inner->logs_dir;
}

void ClientLogger::log(std::string_view level, std::string_view target, std::string_view message) const {
    Inner& inner = *m_inner;
    const std::lock_guard guard(inner.lock);
    if (inner.fd < 0)
        return;
    try {
        // One record at a time in one buffer: time, level padded to five
        // characters, target, then each line of the message.
        std::string record;
        record.reserve(48 + target.size() + message.size());
        append_timestamp(record, inner.formatted);
        record += ' ';
        record += level;
        if (level.size() < 5)
            record.append(5 - level.size(), ' ');
        record += ' ';
        record += target;
        record += ' ';
        const size_t prefix_length = record.size();

        for (size_t start = 0, next = 0; start < message.size(); start = next) {
            const size_t end = line_end(message, start, next);
            record.resize(prefix_length);
            record.append(message.substr(start, end - start));
            record += '\n';
            if (!write_all(inner.fd, record)) {
                inner.close_file();
                return;
            }
        }
    } catch (...) {
        // A message that broke off half-written must not be followed by
        // more records as if nothing happened: the log stays off from here.
        inner.close_file();
    }
}

} // namespace quarn
