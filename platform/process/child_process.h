#pragma once

#include "base/result.h"
#include "base/unique_fd.h"
#include "process/output_event.h"

#include <memory>
#include <sys/types.h>

namespace platform::process {

class Reaper;

// The handle of a started child. Dropping or releasing it leaves the process
// running (it is still collected when it ends); only kill() stops it.
class ChildProcess {
  public:
    ChildProcess(std::shared_ptr<Reaper> reaper, UniqueFd stdin_pipe);
    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const;

    // SIGKILL to the process itself (not its group), then waits until it has
    // been collected; returns how it ended. Calling it again, or after the
    // process ended by itself, sends nothing and gives the same record.
    Result<ExitRecord> kill();

    // Lets go of the process without stopping it, and closes its standard
    // input.
    void release();

  private:
    std::shared_ptr<Reaper> m_reaper;
    UniqueFd m_stdin;
};

} // namespace platform::process
