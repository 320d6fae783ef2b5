#include "process/event_channel.h"

#include <cstdint>
#include <unistd.h>

namespace platform::process {

// Waiters are woken after the lock is released, so that they do not wake
// only to wait for it.

bool EventChannel::send(OutputEvent event) {
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_slot || m_receiver_closed; });
        if (m_receiver_closed)
            return false;
        m_slot = std::move(event);
    }
    m_changed.notify_all();
    return true;
}

void EventChannel::close_sender() {
    std::lock_guard lock(m_mutex);
    m_sender_closed = true;
    m_changed.notify_all();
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

void EventChannel::close_receiver() {
    {
        std::lock_guard lock(m_mutex);
        if (m_receiver_closed)
            return;
        m_receiver_closed = true;
        m_slot.reset();
        m_changed.notify_all();
    }
    const uint64_t one = 1;
    // The counter cannot overflow from one increment; a failure here would
    // only delay the watcher until its next pipe or exit event.
    [[maybe_unused]] const auto written = ::write(m_wake.get(), &one, sizeof one);
}

} // namespace platform::process
