#pragma once

#include "base/result.h"
#include "base/unique_fd.h"

#include <memory>

namespace platform::process {

class EventChannel;
class Reaper;

// Starts the thread that reads a child's output pipes (either may be absent),
// turns them into line events, collects the child when it ends, and sends the
// termination last, once both pipes have ended. When nobody receives the
// events any more it keeps draining the pipes while the child runs, so the
// child never blocks in a write, and stops once the child has been collected.
Result<void> start_output_watcher(std::shared_ptr<Reaper> reaper, std::shared_ptr<EventChannel> channel,
                                  UniqueFd stdout_pipe, UniqueFd stderr_pipe);

} // namespace platform::process
