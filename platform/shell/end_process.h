#pragma once

namespace platform::shell {

// Ends the process with `status` at once, after flushing the standard
// streams. Static destructors do not run: detached worker threads may still
// be using what they would destroy.
[[noreturn]] void end_process(int status);

} // namespace platform::shell
