#pragma once

#include "client_log.h"
#include "process/output_event.h"
#include "process/output_events.h"

#include <string>
#include <unistd.h>

namespace quarn {

// "code=3 signal=none", "code=none signal=9".
std::string exit_record_text(const platform::process::ExitRecord& exit);

// Copies every event of the service's output into the client log and echoes
// it, prefixed "[quarn] ", to `echo_fd` (standard error), until the events
// end.
void relay_output(platform::process::OutputEvents events, const ClientLogger& logger,
                  int echo_fd = STDERR_FILENO);

// Runs relay_output as a task of its own that nobody waits for.
void start_output_relay(platform::process::OutputEvents events, ClientLogger logger);

} // namespace quarn
