#pragma once

#include "base/result.h"
#include "process/child_process.h"
#include "process/output_events.h"
#include "process/spawn_options.h"

namespace platform::process {

struct SpawnedProcess {
    ChildProcess process;
    OutputEvents events;
};

// Starts a child. It inherits no descriptor but its three standard streams,
// and it is killed with SIGKILL when this program ends, however it ends. When
// the program cannot be executed the error carries the system's reason, for
// example "/opt/x/tool: No such file or directory".
Result<SpawnedProcess> spawn(const SpawnOptions& options);

} // namespace platform::process
