// The reference for relaying a flood of output lines: reads lines from its
// standard input and, for each, writes a log record to LOG_FILE and the echo
// "[quarn] LINE" to ECHO_FILE, one write call each, with nothing buffered in
// between. The record has the client log's form: local time with
// milliseconds, the level padded to five, the target, the text.
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace {

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string record(std::string_view line) {
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char stamp[40];
    const size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(stamp + length, sizeof stamp - length, ".%03d", static_cast<int>(now.tv_usec / 1000));
    std::string out;
    out.reserve(line.size() + 64);
    out.append(stamp).append(" info  sidecar.stdout ").append(line).push_back('\n');
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s LOG_FILE ECHO_FILE < lines\n", argv[0]);
        return 2;
    }
    const int log = open(argv[1], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    const int echo = open(argv[2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (log < 0 || echo < 0) {
        std::fprintf(stderr, "flood reference: cannot open output: %s\n", std::strerror(errno));
        return 1;
    }
    std::string pending;
    char buffer[65536];
    while (true) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<size_t>(n));
        size_t start = 0;
        for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string_view line(pending.data() + start, end - start);
            if (!write_all(log, record(line)) || !write_all(echo, "[quarn] " + std::string(line) + "\n")) {
                std::fprintf(stderr, "flood reference: write failed: %s\n", std::strerror(errno));
                return 1;
            }
        }
        pending.erase(0, start);
    }
    return 0;
}
