#pragma once

#include "base/result.h"
#include "base/unique_fd.h"
#include "process/output_event.h"

#include <chrono>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace platform::process {

class Reaper;

// The handle of a started child. Dropping or releasing it leaves the process
// running (it is still collected when it ends); only kill() stops it. Once
// the process has ended and nothing holds it any more, whatever it started
// and left behind is killed.
class ChildProcess {
  public:
    ChildProcess(std::shared_ptr<Reaper> reaper, UniqueFd stdin_pipe);
    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    pid_t pid() const;
    // The process under which the child and every process it starts live,
    // those that left its process group included; -1 after release().
    pid_t tree_root() const;

    // SIGKILL to the process, its process group and every process it
    // started, then waits until all of them have been collected; returns how
    // the process itself ended. Calling it again, or after the process ended
    // by itself, gives the same record.
    Result<ExitRecord> kill();

    // How the process ended, once its output watcher (or kill()) has
    // collected it, waiting for that at most until `deadline`. Never collects
    // the process itself, so its termination event still carries the record.
    std::optional<Result<ExitRecord>> ended_by(std::chrono::steady_clock::time_point deadline) const;

    // Lets go of the process without stopping it, and closes its standard
    // input.
    void release();

  private:
    std::shared_ptr<Reaper> m_reaper;
    UniqueFd m_stdin;
};

} // namespace platform::process
