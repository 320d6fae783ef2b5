#include "output.h"

#include <cerrno>
#include <unistd.h>

namespace standin {

namespace {

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // Nobody reads the stream any more; there is no one left to tell.
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

} // namespace

void write_stdout(std::string_view bytes) {
    write_all(STDOUT_FILENO, bytes);
}
void write_stderr(std::string_view bytes) {
    write_all(STDERR_FILENO, bytes);
}

} // namespace standin
