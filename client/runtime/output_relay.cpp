#include "runtime/output_relay.h"

#include "base/utf8.h"
#include "tasks/task_runtime.h"

#include <cerrno>
#include <memory>
#include <sys/uio.h>
#include <unistd.h>

namespace quarn {

namespace {

using namespace platform::process;

std::string optional_number(const std::optional<int>& number) {
    return number ? std::to_string(*number) : "none";
}

// "[quarn] ", the line and its line feed in one write per event; a failing
// standard error is not worth reporting.
void echo(int fd, std::string_view line) {
    static constexpr char prefix[] = "[quarn] ";
    static constexpr char line_feed[] = "\n";
    iovec parts[] = {{const_cast<char*>(prefix), sizeof prefix - 1},
                     {const_cast<char*>(line.data()), line.size()},
                     {const_cast<char*>(line_feed), 1}};
    iovec* part = parts;
    int left = 3;
    while (left > 0) {
        const ssize_t written = ::writev(fd, part, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        auto done = static_cast<size_t>(written);
        for (; left > 0 && done >= part->iov_len; ++part, --left)
            done -= part->iov_len;
        if (left > 0) {
            part->iov_base = static_cast<char*>(part->iov_base) + done;
            part->iov_len -= done;
        }
    }
}

struct Record {
    const char* level;
    const char* target;
    std::string message;
};

Record record_for(const OutputEvent& event) {
    if (const auto* line = std::get_if<StdoutLine>(&event))
        return {"info", "sidecar.stdout", platform::decode_utf8_lossy(line->bytes)};
    if (const auto* line = std::get_if<StderrLine>(&event))
        return {"warn", "sidecar.stderr", platform::decode_utf8_lossy(line->bytes)};
    if (const auto* error = std::get_if<ProcessError>(&event))
        return {"error", "sidecar", "process error: " + error->message};
    return {"info", "sidecar", "exited: " + exit_record_text(std::get<Terminated>(event).exit)};
}

} // namespace

std::string exit_record_text(const ExitRecord& exit) {
    return "code=" + optional_number(exit.code) + " signal=" + optional_number(exit.signal);
}

void relay_output(OutputEvents events, const ClientLogger& logger, int echo_fd) {
    while (auto event = events.next()) {
        const Record record = record_for(*event);
        logger.log(record.level, record.target, record.message);
        echo(echo_fd, record.message);
    }
}

void start_output_relay(OutputEvents events, ClientLogger logger) {
    // std::function needs a copyable callable; the events move in through a
    // shared pointer.
    auto moved = std::make_shared<OutputEvents>(std::move(events));
    platform::tasks::spawn("output-relay",
                           [moved, logger = std::move(logger)] { relay_output(std::move(*moved), logger); });
}

} // namespace quarn
