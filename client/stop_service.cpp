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
    bool stopped = false;
    (void)state->with_child([&](ClientState::Slot& slot) {
        if (!slot)
            return;
        auto child = std::move(*slot);
        slot.reset();
        logger.log("info", "sidecar", "stopping sidecar");
        (void)child.kill();
        stopped = true;
    });
    // The client usually ends right after this: let the relay record how the
    // service ended first, so that the log says it.
    if (const auto relay = stopped ? state->relay() : nullptr)
        (void)relay->wait_until_ended(std::chrono::steady_clock::now() + exit_record_wait);
}

} // namespace quarn
