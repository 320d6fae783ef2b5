/*
 * Gives one receiver a child's events from a shared channel, either pulled one by one or through a
 * handler passed to the channel. A null m_channel marks an end that was closed, moved from or
 * handed over: pulling then reports the end of the stream, and closing does nothing.
 */
#include "process/output_events.h"

#include "process/event_channel.h"

namespace platform::process {

OutputEvents::OutputEvents(std::shared_ptr<EventChannel> channel) : m_channel(std::move(channel)) {}

OutputEvents::OutputEvents(OutputEvents&&) noexcept = default;

OutputEvents& OutputEvents::operator=(OutputEvents&& other) noexcept {
    if (this != &other) {
        // Without this the old channel's watcher could go on waiting for a receiver that no longer
        // exists.
        close();
        m_channel = std::move(other.m_channel);
    }
    return *this;
}

OutputEvents::~OutputEvents() {
    close();
}

void OutputEvents::handle_on_reader(OutputHandler handler) && {
    if (!m_channel)
        return;
    m_channel->hand_to(std::move(handler));
    // Dropped without closing, or the destructor would close the receiver's side of a channel the
    // handler now serves.
    m_channel.reset();
}

void OutputEvents::close() {
    if (m_channel)
        m_channel->close_receiver();
    m_channel.reset();
}

std::optional<OutputEvent> OutputEvents::next() {
    if (!m_channel)
        return std::nullopt;
    std::optional<OutputEvent> event;
    // The status can be ignored: without a deadline there is no timeout, and an empty event means
    // the end.
    m_channel->receive(event, std::nullopt);
    return event;
}

OutputEvents::Received OutputEvents::next_until(std::chrono::steady_clock::time_point deadline) {
    if (!m_channel)
        return {Status::Ended, std::nullopt};
    std::optional<OutputEvent> event;
    switch (m_channel->receive(event, deadline)) {
    case EventChannel::Status::Received:
        return {Status::Event, std::move(event)};
    case EventChannel::Status::Ended:
        return {Status::Ended, std::nullopt};
    case EventChannel::Status::TimedOut:
        break;
    }
    return {Status::TimedOut, std::nullopt};
}

} // namespace platform::process
