#include "runtime/output_relay.h"

#include "base/utf8.h"
#include "tasks/task_runtime.h"

#include <cerrno>
#include <memory>

namespace quarn {

namespace {

using namespace platform::process;

std::string optional_number(const std::optional<int>& number) {
    return number ? std::to_string(*number) : "none";
}

// One write per event; a failing standard error is not worth reporting.
void echo(int fd, const std::string& text) {
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        rest.remove_prefix(static_cast<size_t>(written));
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
        echo(echo_fd, "[quarn] " + record.message + "\n");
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
