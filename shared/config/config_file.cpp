#include "config/config_file.h"

#include "base/utf8.h"
#include "config/file_config_parser.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace quarn::config {

namespace {

// The whole file, or the errno of the failure.
platform::Result<std::string, int> read_file(const std::filesystem::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return platform::fail(errno);
    std::string content;
    char buffer[16384];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            const int error = errno;
            close(fd);
            return platform::fail(error);
        }
        if (count == 0)
            break;
        content.append(buffer, static_cast<size_t>(count));
    }
    close(fd);
    return content;
}

} // namespace

platform::Result<std::optional<FileConfig>, ConfigError>
load_config_file(const std::optional<std::filesystem::path>& path) {
    if (!path)
        return std::optional<FileConfig>();
    auto content = read_file(*path);
    if (!content)
        return platform::fail(ConfigError::read_config(*path, std::strerror(content.error())));
    if (!platform::is_valid_utf8(*content))
        return platform::fail(ConfigError::read_config(*path, "the file is not valid UTF-8"));
    auto parsed = parse_file_config(*content, platform::decode_utf8_lossy(path->native()));
    if (!parsed)
        return platform::fail(parsed.take_error());
    return std::optional<FileConfig>(std::move(parsed).value());
}

} // namespace quarn::config
