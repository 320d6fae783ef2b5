#pragma once

#include <functional>
#include <string_view>

namespace platform::shell {

// Called on the main thread when the process receives SIGTERM, SIGINT or
// SIGHUP, with the signal's number and name ("SIGTERM").
using TerminationHandler = std::function<void(int signal_number, std::string_view signal_name)>;

// Replaces the default action of those three signals (ending the process at
// once) with `handler`, run by the main loop. Main thread only.
void watch_termination_signals(TerminationHandler handler);

} // namespace platform::shell
