#include "client_log.h"

#include "base/utf8.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <system_error>
#include <unistd.h>

namespace quarn {

struct ClientLogger::Inner {
    std::filesystem::path logs_dir;
    std::mutex lock;
    // -1 when the log was not opened or a write failed.
    int fd = -1;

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

std::string timestamp_now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    const auto millis = static_cast<unsigned>(now.tv_nsec / 1000000) % 1000;
    const char fraction[] = {'.', static_cast<char>('0' + millis / 100), static_cast<char>('0' + millis / 10 % 10),
                             static_cast<char>('0' + millis % 10)};
    return std::string(text, length) + std::string(fraction, sizeof fraction);
}

// CRLF and lone CR become LF.
std::string normalise_line_breaks(std::string_view message) {
    std::string text;
    text.reserve(message.size());
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '\r') {
            text += '\n';
            if (i + 1 < message.size() && message[i + 1] == '\n')
                ++i;
        } else {
            text += message[i];
        }
    }
    return text;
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
    const std::string line =
        "failed to open client.log in " + platform::decode_utf8_lossy(logs_dir.native()) + ": " + reason + "\n";
    write_all(STDERR_FILENO, line);
}

int open_log(const std::filesystem::path& logs_dir) {
    std::error_code error;
    std::filesystem::create_directories(logs_dir, error);
    if (error) {
        report_open_failure(logs_dir, error.message());
        return -1;
    }
    const int fd = ::open((logs_dir / "client.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        report_open_failure(logs_dir, std::strerror(errno));
    return fd;
}

} // namespace

ClientLogger ClientLogger::initialize() {
    // Resolution comes first: its ".env" step may set the variables the fallback reads.
    const auto resolved = config::AppConfig::from_env();
    return initialize(resolved, config::process_env_lookup());
}

ClientLogger ClientLogger::initialize(const platform::Result<config::AppConfig, config::ConfigError>& resolved,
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

const std::filesystem::path& ClientLogger::logs_dir() const { return m_inner->logs_dir; }

void ClientLogger::log(std::string_view level, std::string_view target, std::string_view message) const {
    Inner& inner = *m_inner;
    const std::lock_guard guard(inner.lock);
    if (inner.fd < 0)
        return;
    try {
        const std::string time = timestamp_now();
        std::string level_field(level);
        if (level_field.size() < 5)
            level_field.resize(5, ' ');
        const std::string prefix = time + " " + level_field + " " + std::string(target) + " ";

        const std::string text = normalise_line_breaks(message);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string record = prefix + text.substr(start, end - start) + "\n";
            if (!write_all(inner.fd, record)) {
                inner.close_file();
                return;
            }
            start = end + 1;
        }
    } catch (...) {
        // A message that broke off half-written must not be followed by
        // more records as if nothing happened: the log stays off from here.
        inner.close_file();
    }
}

} // namespace quarn
