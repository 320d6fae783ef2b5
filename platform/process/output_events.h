#pragma once

#include "process/output_event.h"

#include <chrono>
#include <memory>
#include <optional>

namespace platform::process {

class EventChannel;

// The receiving end of a child's output events, in the order they happened.
// Move-only; dropping it tells the watcher that nobody listens any more.
class OutputEvents {
  public:
    enum class Status { Event, Ended, TimedOut };
    struct Received {
        Status status;
        std::optional<OutputEvent> event;
    };

    explicit OutputEvents(std::shared_ptr<EventChannel> channel);
    OutputEvents(OutputEvents&&) noexcept;
    OutputEvents& operator=(OutputEvents&&) noexcept;
    OutputEvents(const OutputEvents&) = delete;
    OutputEvents& operator=(const OutputEvents&) = delete;
    ~OutputEvents();

    // The next event, waiting as long as it takes; nothing once the stream
    // has ended (after the termination event).
    std::optional<OutputEvent> next();
    // The same, giving up at `deadline`.
    Received next_until(std::chrono::steady_clock::time_point deadline);

    // Instead of waiting for events here, has the thread that reads the
    // child's pipes call `handler` for each, in order, one at a time, until
    // the stream ends; then the handler is released. While it handles an
    // event nothing more is read, so a child that writes faster than the
    // handler keeps up waits in its writes. The handler must not block on
    // anything the child's output could be waiting for.
    void handle_on_reader(OutputHandler handler) &&;

  private:
    void close();
    std::shared_ptr<EventChannel> m_channel;
};

} // namespace platform::process
