#include "client_state.h"

namespace quarn {

bool ClientState::store(platform::process::ChildProcess& child) {
    return with_child([&](Slot& slot) {
        if (slot)
            slot->release();
        slot.emplace(std::move(child));
    });
}

} // namespace quarn
