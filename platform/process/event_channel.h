#pragma once

#include "base/unique_fd.h"
#include "process/output_event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace platform::process {

// Hands output events from a child's watcher to one receiver through a slot
// that holds a single event: while the receiver handles an event the watcher
// waits, and so, once its pipe is full, does the child. When the receiver
// goes away, sending stops blocking and events are dropped, so that a child
// nobody listens to never stalls in its writes.
//
// The receiver may instead hand the channel a handler: from then on the
// watcher calls it for every event itself, the one waiting in the slot first,
// so that reading and handling alternate on the watcher's thread with no
// hand-over between threads. The child still waits while an event is being
// handled.
class EventChannel {
  public:
    enum class Status { Received, Ended, TimedOut };

    // `wake` becomes readable whenever the receiver closes or hands over a
    // handler, so that a watcher waiting in poll() notices.
    explicit EventChannel(UniqueFd wake) : m_wake(std::move(wake)) {}

    // Blocks while the slot is full. False when the receiver is gone and the
    // event was dropped.
    bool send(OutputEvent event);
    // The last event has been sent; the receiver sees the end of the stream.
    void close_sender();

    bool receiver_closed() const;
    int wake_fd() const { return m_wake.get(); }

    // Takes the next event, waiting for it until `deadline` (or for ever).
    Status receive(std::optional<OutputEvent>& event,
                   std::optional<std::chrono::steady_clock::time_point> deadline);
    void close_receiver();

    // Takes the place of the receiver (which must not receive any more).
    void hand_to(OutputHandler handler);
    // Sender side, when `wake` became readable: once a handler has been handed
    // over, handles the event that waited in the slot for a receiver, which
    // may otherwise wait for the child's next event.
    void take_over();

  private:
    void wake_sender();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<OutputEvent> m_slot;
    bool m_sender_closed = false;
    bool m_receiver_closed = false;
    OutputHandler m_handler;
    // Touched by the sender only: it has seen m_handler, which is set once.
    bool m_sender_handles = false;
    UniqueFd m_wake;
};

} // namespace platform::process
