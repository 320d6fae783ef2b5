#include "stop_service.h"

namespace quarn {

void stop_service(const platform::shell::Application& app) {
    stop_service(app.try_state<ClientState>(), app.state<ClientLogger>());
}

void stop_service(ClientState* state, const ClientLogger& logger) {
    if (!state)
        return;
    // The lock is held through the kill, so a second caller finds the slot
    // empty only once the service is gone.
    (void)state->with_child([&](ClientState::Slot& slot) {
        if (!slot)
            return;
        auto child = std::move(*slot);
        slot.reset();
        logger.log("info", "sidecar", "stopping sidecar");
        (void)child.kill();
    });
}

} // namespace quarn
