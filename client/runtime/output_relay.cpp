/*
 * Passes the service's output events on to the client log and a file descriptor, and keeps the
 * latest error lines for whoever waits. start_output_relay creates a Relay, which the event
 * handler owns, and a RelayProgress, which the Relay shares with the caller. The reading thread
 * writes to the progress while other threads may read it, so its mutex guards both the lines and
 * the end flag. Once the handler is released, the Relay's destructor marks the progress as ended
 * and wakes the waiters.
 */
#include "runtime/output_relay.h"

#include "base/utf8.h"

#include <cerrno>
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
    // iovec has no const pointer, hence the casts; writev only reads from these buffers.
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
        // Skips the parts written in full and trims the one cut short. For the line "hello", 10
        // bytes written cover the 8 of the prefix and 2 of the line, so "llo" and the line feed
        // remain.
        for (; left > 0 && done >= part->iov_len; ++part, --left)
            done -= part->iov_len;
        if (left > 0) {
            part->iov_base = static_cast<char*>(part->iov_base) + done;
            part->iov_len -= done;
        }
    }
}

// The level and target point to string literals, so only the message needs to be owned.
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
    // Terminated is what remains after the three tests above; std::get throws for a further kind
    // of event that has no test of its own.
    return {"info", "sidecar", "exited: " + exit_record_text(std::get<Terminated>(event).exit)};
}

// Lives as long as the event stream: the last copy of the handler releases
// it, and with it the logger, when the stream ends.
class Relay {
  public:
    Relay(ClientLogger logger, int echo_fd, std::shared_ptr<RelayProgress> progress)
        : m_logger(std::move(logger)), m_echo_fd(echo_fd), m_progress(std::move(progress)) {}
    // Not copyable, because the destructor of a copy would report the end while events still
    // arrive.
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;
    ~Relay() { m_progress->end(); }

    void handle(const OutputEvent& event) {
        const Record record = record_for(event);
        m_logger.log(record.level, record.target, record.message);
        echo(m_echo_fd, record.message);
        if (std::holds_alternative<StderrLine>(event))
            m_progress->add_error_line(record.message);
    }

  private:
    ClientLogger m_logger;
    int m_echo_fd;
    std::shared_ptr<RelayProgress> m_progress;
};

} // namespace

std::string exit_record_text(const ExitRecord& exit) {
    return "code=" + optional_number(exit.code) + " signal=" + optional_number(exit.signal);
}

bool RelayProgress::wait_until_ended(std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(m_mutex);
    // The predicate covers an end that came before the wait as well as spurious wake-ups, and its
    // value at the deadline is the result.
    return m_ended_changed.wait_until(lock, deadline, [&] { return m_ended; });
}

std::vector<std::string> RelayProgress::last_error_lines() const {
    std::lock_guard lock(m_mutex);
    return {m_error_lines.begin(), m_error_lines.end()};
}

void RelayProgress::add_error_line(const std::string& text) {
    std::string kept = text.substr(0, platform::utf8_prefix_length(text, kept_error_line_bytes));
    std::lock_guard lock(m_mutex);
    // Makes room first: the eleventh line pushes out the oldest of the ten.
    if (m_error_lines.size() == kept_error_lines)
        m_error_lines.pop_front();
    m_error_lines.push_back(std::move(kept));
}

void RelayProgress::end() {
    {
        // Set under the mutex so that a waiter cannot miss the change between testing the flag and
        // going to sleep.
        std::lock_guard lock(m_mutex);
        m_ended = true;
    }
    m_ended_changed.notify_all();
}

std::shared_ptr<const RelayProgress> start_output_relay(OutputEvents events, ClientLogger logger,
                                                        int echo_fd) {
    auto progress = std::make_shared<RelayProgress>();
    auto relay = std::make_shared<Relay>(std::move(logger), echo_fd, progress);
    // Copies of the handler share one Relay through this pointer. After this function returns,
    // they alone keep it alive.
    std::move(events).handle_on_reader([relay](OutputEvent event) { relay->handle(event); });
    return progress;
}

} // namespace quarn
