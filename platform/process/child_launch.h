#pragma once

#include "base/result.h"
#include "base/unique_fd.h"
#include "process/spawn_options.h"

#include <array>
#include <memory>

namespace platform::process {

class Reaper;

struct LaunchedChild {
    std::shared_ptr<Reaper> reaper;
    // This program's ends of the pipes, by standard stream number.
    std::array<UniqueFd, 3> pipes;
};

// Forks (on the spawner thread) and executes the child. Returns once the
// exec has succeeded, or with the child's own errno when it failed.
Result<LaunchedChild> launch_child(const SpawnOptions& options);

} // namespace platform::process
