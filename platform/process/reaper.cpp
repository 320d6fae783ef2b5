#include "process/reaper.h"

#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::process {

namespace {

Result<ExitRecord> wait_for_exit(int pidfd) {
    siginfo_t info{};
    while (::waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED) != 0) {
        if (errno != EINTR)
            return fail(Error::from_errno(errno));
    }
    if (info.si_code == CLD_EXITED)
        return ExitRecord{info.si_status, std::nullopt};
    return ExitRecord{std::nullopt, info.si_status};
}

} // namespace

Result<ExitRecord> Reaper::reap() {
    std::unique_lock lock(m_mutex);
    if (m_state == State::Running) {
        m_state = State::Reaping;
        lock.unlock();
        auto outcome = wait_for_exit(m_pidfd.get());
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
    bool running;
    {
        std::lock_guard lock(m_mutex);
        running = m_state != State::Reaped;
    }
    // A process that has just ended (or been collected meanwhile) makes this
    // fail harmlessly: the pidfd can only ever reach this one process.
    if (running)
        ::syscall(SYS_pidfd_send_signal, m_pidfd.get(), SIGKILL, nullptr, 0);
    return reap();
}

} // namespace platform::process
