#pragma once

#include "base/result.h"
#include "process/output_event.h"
#include "process/spawn_options.h"

#include <chrono>
#include <string>

namespace platform::process {

struct CapturedOutput {
    // Everything the child wrote to its standard output by the time reading
    // stopped, as raw bytes.
    std::string bytes;
    ExitRecord exit;
};

// Runs a child and reads its standard output, as it comes, until the output
// has ended and the child has ended, or until `deadline`, whichever is first.
// A child still running then is killed; either way it has been collected when
// this returns. The output stops being read at the deadline even when a
// program the child left behind keeps the pipe open. Standard error must not
// be a pipe; a standard input pipe is closed at once.
Result<CapturedOutput> capture_output(SpawnOptions options, std::chrono::steady_clock::time_point deadline);

} // namespace platform::process
