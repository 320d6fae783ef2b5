#pragma once

#include "client_log.h"
#include "client_state.h"
#include "shell/application.h"

namespace quarn {

// Takes the service's handle out of ClientState and kills the service,
// returning once it has been reaped. Does nothing when there is no handle,
// no ClientState or its lock is damaged; never fails visibly.
void stop_service(const platform::shell::Application& app);

// The same with ClientState already looked up; `state` is null when it was
// never registered.
void stop_service(ClientState* state, const ClientLogger& logger);

} // namespace quarn
