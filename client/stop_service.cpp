#include "stop_service.h"

#include "client_log.h"
#include "client_state.h"

namespace quarn {

void stop_service(const platform::shell::Application& app) {
    auto* state = app.try_state<ClientState>();
    if (!state)
        return;
    // The lock is held through the kill, so a second caller finds the slot
    // empty only once the service is gone.
    (void)state->with_child([&](ClientState::Slot& slot) {
        if (!slot)
            return;
        auto child = std::move(*slot);
        slot.reset();
        app.state<ClientLogger>().log("info", "sidecar", "stopping sidecar");
        (void)child.kill();
    });
}

} // namespace quarn
