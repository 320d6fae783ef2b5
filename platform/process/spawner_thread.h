#pragma once

#include "base/result.h"

#include <functional>

namespace platform::process {

// The thread every child is forked from. A child asks the kernel for SIGKILL
// when its parent goes away, and "parent" means the thread that forked it:
// forking on a short-lived worker would kill the child as soon as that worker
// ends. This thread is started on first use and lives as long as the program,
// so the signal comes exactly when the program itself ends.
class SpawnerThread {
  public:
    // Runs `work` on the spawner thread and waits until it has run.
    static Result<void> run(std::function<void()> work);
};

} // namespace platform::process
