#pragma once

#include "process/child_process.h"
#include "runtime/output_relay.h"

#include <memory>
#include <mutex>
#include <optional>

namespace quarn {

// The client's managed state: the handle of the running local service, from
// its passed health check until stop_service takes it, and the relay of the
// service's output.
//
// The lock becomes damaged when a holder leaves by an exception; a damaged
// lock refuses every later use, so no caller acts on half-changed state.
class ClientState {
  public:
    using Slot = std::optional<platform::process::ChildProcess>;

    // Runs `use` on the slot while holding the lock. False, without running
    // it, when the lock is damaged.
    template <typename F> bool with_child(F&& use) {
        std::lock_guard lock(m_mutex);
        if (m_damaged)
            return false;
        try {
            use(m_child);
        } catch (...) {
            m_damaged = true;
            throw;
        }
        return true;
    }

    // Moves `child` into the slot, releasing (not stopping) a handle already
    // there, and keeps the relay of its output. False when the lock is
    // damaged; `child` is then left as it was.
    bool store(platform::process::ChildProcess& child, std::shared_ptr<const RelayProgress> relay = nullptr);

    // The relay of the stored service's output, if one was given.
    std::shared_ptr<const RelayProgress> relay();

  private:
    std::mutex m_mutex;
    bool m_damaged = false;
    Slot m_child;
    std::shared_ptr<const RelayProgress> m_relay;
};

} // namespace quarn
