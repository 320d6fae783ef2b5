#include "process/event_channel.h"

#include <cstdint>
#include <unistd.h>
#include <utility>

namespace platform::process {

// Waiters are woken after the lock is released, so that they do not wake
// only to wait for it.

bool EventChannel::send(OutputEvent event) {
    if (m_sender_handles) {
        m_handler(std::move(event));
        return true;
    }
    std::optional<OutputEvent> waiting;
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_slot || m_receiver_closed || m_handler; });
        if (m_receiver_closed)
            return false;
        if (!m_handler) {
            m_slot = std::move(event);
            lock.unlock();
            m_changed.notify_all();
            return true;
        }
        m_sender_handles = true;
        waiting = std::exchange(m_slot, std::nullopt);
    }
    if (waiting)
        m_handler(std::move(*waiting));
    m_handler(std::move(event));
    return true;
}

void EventChannel::close_sender() {
    std::optional<OutputEvent> waiting;
    OutputHandler handler;
    {
        std::lock_guard lock(m_mutex);
        m_sender_closed = true;
        if (m_handler) {
            waiting = std::exchange(m_slot, std::nullopt);
            handler = std::exchange(m_handler, nullptr);
        }
        m_changed.notify_all();
    }
    // The handler (and whatever it holds) goes with the end of the stream.
    if (waiting)
        handler(std::move(*waiting));
}

bool EventChannel::receiver_closed() const {
    std::lock_guard lock(m_mutex);
    return m_receiver_closed;
}

EventChannel::Status EventChannel::receive(std::optional<OutputEvent>& event,
                                           std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::unique_lock lock(m_mutex);
    const auto ready = [&] { return m_slot.has_value() || m_sender_closed; };
    if (deadline) {
        if (!m_changed.wait_until(lock, *deadline, ready))
            return Status::TimedOut;
    } else {
        m_changed.wait(lock, ready);
    }
    if (!m_slot)
        return Status::Ended;
    event = std::move(m_slot);
    m_slot.reset();
    lock.unlock();
    m_changed.notify_all();
    return Status::Received;
}

void EventChannel::hand_to(OutputHandler handler) {
    std::optional<OutputEvent> waiting;
    bool finished;
    {
        std::lock_guard lock(m_mutex);
        finished = m_sender_closed;
        if (finished) {
            waiting = std::exchange(m_slot, std::nullopt);
        } else {
            m_handler = std::move(handler);
            m_changed.notify_all();
        }
    }
    if (finished) {
        // The watcher has finished; only its last event may be left.
        if (waiting)
            handler(std::move(*waiting));
        return;
    }
    // An event may be waiting in the slot while the watcher waits for the
    // child: it is the watcher's to handle now.
    wake_sender();
}

void EventChannel::take_over() {
    if (m_sender_handles)
        return;
    std::optional<OutputEvent> waiting;
    {
        std::lock_guard lock(m_mutex);
        if (!m_handler)
            return;
        m_sender_handles = true;
        waiting = std::exchange(m_slot, std::nullopt);
    }
    if (waiting)
        m_handler(std::move(*waiting));
}

void EventChannel::close_receiver() {
    {
        std::lock_guard lock(m_mutex);
        if (m_receiver_closed)
            return;
        m_receiver_closed = true;
        m_slot.reset();
        m_changed.notify_all();
    }
    wake_sender();
}

void EventChannel::wake_sender() {
    const uint64_t one = 1;
    // The counter cannot overflow from one increment; a failure here would
    // only delay the watcher until its next pipe or exit event.
    [[maybe_unused]] const auto written = ::write(m_wake.get(), &one, sizeof one);
}

} // namespace platform::process
