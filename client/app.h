#pragma once

namespace quarn {

// Assembles the client and runs it: opens the client log, builds the
// application (a second copy hands over to the running one here and ends
// with status 0) and runs the event loop. Returns the process's exit status:
// 0 after the main window closed, 1 after a failed start, 101 when the
// application could not be assembled or built.
int run();

} // namespace quarn
