#pragma once

#include "base/result.h"
#include "base/unique_fd.h"
#include "process/output_event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sys/types.h>

namespace platform::process {

// The one place that collects a child's exit. The process handle (to kill
// and wait) and the watcher (to report the termination) both go through it,
// and whichever comes first does the waiting; the other gets the same
// outcome.
//
// The child runs under a guardian process (see guardian.h), which collects
// it and everything it starts and reports the child's exit. The guardian is
// addressed through its pidfd, and the child only through the guardian, so a
// recycled PID is never signalled or waited for.
class Reaper {
  public:
    struct Guardian {
        pid_t pid = -1;
        UniqueFd pidfd;
        UniqueFd exit_report;
        UniqueFd lifeline;
    };

    Reaper(pid_t pid, Guardian guardian);
    // Ends whatever is left of the child's tree.
    ~Reaper();

    pid_t pid() const { return m_pid; }
    // The process under which the child and all its descendants live.
    pid_t guardian_pid() const { return m_guardian.pid; }
    // Readable once the process has ended.
    int exit_fd() const { return m_guardian.exit_report.get(); }

    // Waits until the process has ended and been collected.
    Result<ExitRecord> reap();
    // SIGKILL to the process, its group and everything it started (unless
    // already collected), then reap(); returns once none of them is left.
    Result<ExitRecord> kill_and_reap();
    // The outcome of reap() once someone has collected the process, waiting
    // for that until `deadline`; never collects it itself.
    std::optional<Result<ExitRecord>> collected_by(std::chrono::steady_clock::time_point deadline);

  private:
    enum class State { Running, Reaping, Reaped };

    void end_tree();

    const pid_t m_pid;
    Guardian m_guardian;
    std::mutex m_mutex;
    std::condition_variable m_done;
    State m_state = State::Running;
    std::optional<Result<ExitRecord>> m_outcome;
    std::mutex m_tree_mutex;
    bool m_tree_ended = false;
};

} // namespace platform::process
