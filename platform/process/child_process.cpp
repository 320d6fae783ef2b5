/*
 * Forwards the calls on a process handle to a shared Reaper. A released or moved-from handle has
 * none: the pid queries then answer -1, and kill() and ended_by() return an error.
 */
#include "process/child_process.h"

#include "process/reaper.h"

namespace platform::process {

ChildProcess::ChildProcess(std::shared_ptr<Reaper> reaper, UniqueFd stdin_pipe)
    : m_reaper(std::move(reaper)), m_stdin(std::move(stdin_pipe)) {}

ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;
ChildProcess::~ChildProcess() = default;

pid_t ChildProcess::pid() const {
    return m_reaper ? m_reaper->pid() : -1;
}

pid_t ChildProcess::tree_root() const {
    return m_reaper ? m_reaper->guardian_pid() : -1;
}

Result<ExitRecord> ChildProcess::kill() {
    if (!m_reaper)
        return fail(Error("the process handle was released"));
    return m_reaper->kill_and_reap();
}

std::optional<Result<ExitRecord>>
ChildProcess::ended_by(std::chrono::steady_clock::time_point deadline) const {
    // This error comes at once, without waiting for the deadline.
    if (!m_reaper)
        return fail(Error("the process handle was released"));
    return m_reaper->collected_by(deadline);
}

void ChildProcess::release() {
    // Drops one share; the Reaper lives on while another owner holds it.
    m_reaper.reset();
    m_stdin.reset();
}

} // namespace platform::process
