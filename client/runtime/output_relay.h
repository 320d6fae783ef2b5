#pragma once

#include "client_log.h"
#include "process/output_event.h"
#include "process/output_events.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace quarn {

// How long a stop of the service waits for the relay to record the
// service's exit, which a process the service left behind may hold up by
// keeping its pipes.
constexpr auto exit_record_wait = std::chrono::milliseconds(500);

// "code=3 signal=none", "code=none signal=9".
std::string exit_record_text(const platform::process::ExitRecord& exit);

// What the relay of one service has passed on so far, for whoever waits on
// the service while it starts. Safe to use from any thread.
class RelayProgress {
  public:
    static constexpr size_t kept_error_lines = 10;
    static constexpr size_t kept_error_line_bytes = 2000;

    // Waits until the last event has been relayed (the exit record, after
    // both pipes ended) or until `deadline`. True when the relay has ended.
    bool wait_until_ended(std::chrono::steady_clock::time_point deadline) const;

    // The last standard-error lines as relayed (decoded, terminator kept),
    // oldest first: at most kept_error_lines, each cut to its first
    // kept_error_line_bytes bytes at a character boundary.
    std::vector<std::string> last_error_lines() const;

    void add_error_line(const std::string& text);
    void end();

  private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_ended_changed;
    std::deque<std::string> m_error_lines;
    bool m_ended = false;
};

// Copies every event of the service's output into the client log and echoes
// it, prefixed "[quarn] ", to `echo_fd` (standard error), until the events
// end. The events are handled on the thread that reads the service's pipes,
// one at a time and in order; nobody waits for the relay.
std::shared_ptr<const RelayProgress> start_output_relay(platform::process::OutputEvents events,
                                                        ClientLogger logger, int echo_fd = STDERR_FILENO);

} // namespace quarn
