/*
 * Collects one outcome for a child from its guardian's report and hands copies to whoever asks.
 * The first reap() moves the state from Running to Reaping, reads the report without the lock,
 * then stores the outcome and wakes the others. Ending the tree is a separate step under its own
 * mutex: it closes the lifeline and waits for the guardian.
 */
#include "process/reaper.h"

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::process {

namespace {

// The guardian's record of how the child ended: si_code and si_status.
Result<ExitRecord> read_exit_record(int exit_report) {
    int record[2];
    size_t got = 0;
    // A read may return part of the record: with four-byte ints, 5 bytes leave 3 for the next
    // round.
    while (got < sizeof record) {
        const ssize_t n = ::read(exit_report, reinterpret_cast<char*>(record) + got, sizeof record - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(Error::from_syscall("read", errno));
        if (n == 0)
            return fail(Error("the process's guardian ended before the process"));
        got += static_cast<size_t>(n);
    }
    // {CLD_EXITED, 3} becomes exit code 3; {CLD_KILLED, 9} becomes signal 9.
    if (record[0] == CLD_EXITED)
        return ExitRecord{record[1], std::nullopt};
    return ExitRecord{std::nullopt, record[1]};
}

} // namespace

Reaper::Reaper(pid_t pid, Guardian guardian) : m_pid(pid), m_guardian(std::move(guardian)) {}

Reaper::~Reaper() {
    end_tree();
}

Result<ExitRecord> Reaper::reap() {
    std::unique_lock lock(m_mutex);
    if (m_state == State::Running) {
        m_state = State::Reaping;
        // The read can block for as long as the child runs; holding the lock would keep
        // collected_by() past its deadline.
        lock.unlock();
        auto outcome = read_exit_record(m_guardian.exit_report.get());
        lock.lock();
        m_outcome.emplace(std::move(outcome));
        m_state = State::Reaped;
        m_done.notify_all();
    } else {
        m_done.wait(lock, [&] { return m_state == State::Reaped; });
    }
    return *m_outcome;
}

Result<ExitRecord> Reaper::kill_and_reap() {
    {
        // Closing the lifeline asks the guardian to end the tree; the child's
        // exit record follows once it has been killed.
        std::lock_guard lock(m_tree_mutex);
        m_guardian.lifeline.reset();
    }
    auto outcome = reap();
    end_tree();
    return outcome;
}

std::optional<Result<ExitRecord>> Reaper::collected_by(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    if (!m_done.wait_until(lock, deadline, [&] { return m_state == State::Reaped; }))
        return std::nullopt;
    return *m_outcome;
}

void Reaper::end_tree() {
    std::lock_guard lock(m_tree_mutex);
    // kill_and_reap() and the destructor both come here, and the guardian can be waited for once.
    if (m_tree_ended)
        return;
    m_guardian.lifeline.reset();
    siginfo_t info{};
    while (::waitid(P_PIDFD, static_cast<id_t>(m_guardian.pidfd.get()), &info, WEXITED) != 0 &&
           errno == EINTR) {
    }
    m_tree_ended = true;
}

} // namespace platform::process
