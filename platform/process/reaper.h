#pragma once

#include "base/result.h"
#include "base/unique_fd.h"
#include "process/output_event.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <sys/types.h>

namespace platform::process {

// The one place that collects a child's exit. The process handle (to kill
// and wait) and the watcher (to report the termination) both go through it,
// and whichever comes first does the waiting; the other gets the same
// outcome. Everything addresses the process through its pidfd, so a recycled
// PID is never signalled or waited for.
class Reaper {
  public:
    Reaper(pid_t pid, UniqueFd pidfd) : m_pid(pid), m_pidfd(std::move(pidfd)) {}

    pid_t pid() const { return m_pid; }
    // Readable once the process has ended.
    int pidfd() const { return m_pidfd.get(); }

    // Waits until the process has ended and been collected.
    Result<ExitRecord> reap();
    // SIGKILL to the process itself (unless it was already collected), then
    // reap().
    Result<ExitRecord> kill_and_reap();

  private:
    enum class State { Running, Reaping, Reaped };

    const pid_t m_pid;
    const UniqueFd m_pidfd;
    std::mutex m_mutex;
    std::condition_variable m_done;
    State m_state = State::Running;
    std::optional<Result<ExitRecord>> m_outcome;
};

} // namespace platform::process
