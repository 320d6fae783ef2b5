/*
 * Sets the service's handle and its relay within one hold of the lock, and hands out the relay as
 * shared ownership that survives a later store.
 */
#include "client_state.h"

namespace quarn {

bool ClientState::store(platform::process::ChildProcess& child, std::shared_ptr<const RelayProgress> relay) {
    return with_child([&](Slot& slot) {
        if (slot)
            slot->release();
        slot.emplace(std::move(child));
        m_relay = std::move(relay);
    });
}

std::shared_ptr<const RelayProgress> ClientState::relay() {
    std::lock_guard lock(m_mutex);
    return m_relay;
}

} // namespace quarn
