#pragma once

#include <functional>
#include <string_view>

namespace platform::shell {

// Called on the main thread when the process receives SIGTERM, SIGINT or
// SIGHUP, with the signal's number and name ("SIGTERM"). It is expected to
// end the process with status 128 + the signal's number.
using TerminationHandler = std::function<void(int signal_number, std::string_view signal_name)>;

// Replaces the default action of those three signals (ending the process at
// once) with `handler`, run by the main loop. Main thread only, once.
//
// The terminal's Ctrl-C reaches the whole foreground process group, the page
// engine's helper processes included; one that dies while the engine waits
// for it to start makes the engine abort with a fatal log message. A fatal
// message after a termination signal therefore ends the process as the
// signal asked: `handler` runs (if the main loop has not run it yet and the
// message comes from the main thread), then the process exits with status
// 128 + the signal's number.
void watch_termination_signals(TerminationHandler handler);

} // namespace platform::shell
