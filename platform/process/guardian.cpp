#include "process/guardian.h"

#include "process/thread_sanitizer.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <linux/sched.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::process {

namespace {

bool write_all(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// One write, small enough to reach the reader whole.
[[noreturn]] void report_and_exit(int start_report, StartFailure::Call call) {
    const StartFailure failure{call, errno};
    write_all(start_report, &failure, sizeof failure);
    ::_exit(127);
}

// Closes every descriptor above the standard streams but those in `keep`
// (where -1 stands for none).
template <size_t N> void close_all_but(std::array<int, N> keep) {
    std::sort(keep.begin(), keep.end());
    unsigned next = STDERR_FILENO + 1;
    for (const int fd : keep) {
        if (fd < 0 || static_cast<unsigned>(fd) < next)
            continue;
        if (static_cast<unsigned>(fd) > next)
            ::close_range(next, static_cast<unsigned>(fd) - 1, 0);
        next = static_cast<unsigned>(fd) + 1;
    }
    ::close_range(next, ~0U, 0);
}

pid_t fork_process() {
#ifdef QUARN_THREAD_SANITIZER
    return ::fork();
#else
    clone_args args{};
    args.exit_signal = SIGCHLD;
    return static_cast<pid_t>(::syscall(SYS_clone3, &args, sizeof args));
#endif
}

[[noreturn]] void run_child(const GuardianSetup& setup, pid_t guardian) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The guardian may have ended before the line above took effect.
    if (::getppid() != guardian)
        ::_exit(127);
    // A group of its own: a terminal's Ctrl-C goes to this program's group
    // only, and the guardian can end the child's helpers in one call.
    ::setpgid(0, 0);
    for (int target = 0; target < 3; ++target) {
        if (setup.stdio[target] >= 0 && ::dup2(setup.stdio[target], target) < 0)
            report_and_exit(setup.start_report, StartFailure::Call::Dup2);
    }
    // Marking instead of closing keeps the start report open until exec.
    if (::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        report_and_exit(setup.start_report, StartFailure::Call::CloseRange);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &default_action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(setup.program, setup.argv, setup.envp);
    report_and_exit(setup.start_report, StartFailure::Call::Execve);
}

// "/proc/self/task/<pid>/children": the guardian has one thread, whose
// children are all of its children.
void children_path(pid_t self, char (&path)[64]) {
    constexpr char head[] = "/proc/self/task/";
    constexpr char tail[] = "/children";
    char digits[16];
    int count = 0;
    for (auto left = static_cast<unsigned>(self); left > 0 || count == 0; left /= 10)
        digits[count++] = static_cast<char>('0' + left % 10);
    size_t at = 0;
    for (const char c : head)
        if (c)
            path[at++] = c;
    while (count > 0)
        path[at++] = digits[--count];
    for (const char c : tail)
        path[at++] = c; // the terminating NUL included
}

class Tree {
  public:
    Tree(pid_t child, int exit_report) : m_self(::getpid()), m_child(child), m_exit_report(exit_report) {}

    // Collects every child that has ended, without waiting.
    void collect_ended() {
        while (true) {
            siginfo_t info{};
            if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG) != 0 || info.si_pid == 0)
                return;
            collected(info);
        }
    }

    // Kills the child, its group and every process adopted from it, again
    // and again, until none is left. A process whose parent dies while this
    // runs is adopted here and killed in the next round.
    void end() {
        while (true) {
            // The child's PID, and so its group's ID, cannot be reused before
            // it has been collected here.
            if (!m_child_collected) {
                ::kill(-m_child, SIGKILL);
                ::kill(m_child, SIGKILL);
            }
            const bool listed = kill_children();
            siginfo_t info{};
            const idtype_t which = listed ? P_ALL : P_PID;
            if (!listed && m_child_collected)
                return;
            if (::waitid(which, listed ? 0 : static_cast<id_t>(m_child), &info, WEXITED) != 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            collected(info);
        }
    }

  private:
    void collected(const siginfo_t& info) {
        if (info.si_pid != m_child)
            return;
        m_child_collected = true;
        const int record[2] = {info.si_code, info.si_status};
        write_all(m_exit_report, record, sizeof record);
    }

    // SIGKILL to every child of the guardian. None of them has been collected
    // yet, so none of their PIDs can name another process. False when the
    // list cannot be read (a kernel without it).
    bool kill_children() const {
        char path[64];
        children_path(m_self, path);
        const int list = ::open(path, O_RDONLY | O_CLOEXEC);
        if (list < 0)
            return false;
        char buffer[512];
        pid_t pid = 0;
        ssize_t got;
        while ((got = ::read(list, buffer, sizeof buffer)) > 0) {
            for (ssize_t i = 0; i < got; ++i) {
                if (buffer[i] >= '0' && buffer[i] <= '9') {
                    pid = pid * 10 + (buffer[i] - '0');
                } else if (pid > 0) {
                    ::kill(pid, SIGKILL);
                    pid = 0;
                }
            }
        }
        if (pid > 0)
            ::kill(pid, SIGKILL);
        ::close(list);
        return true;
    }

    const pid_t m_self;
    const pid_t m_child;
    const int m_exit_report;
    bool m_child_collected = false;
};

// Collects children as they end until the lifeline closes (or waiting
// itself fails, which ends the tree as well).
void watch(Tree& tree, int lifeline, int child_signals) {
    while (true) {
        pollfd fds[2] = {{lifeline, POLLIN, 0}, {child_signals, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents) {
            signalfd_siginfo drained;
            while (::read(child_signals, &drained, sizeof drained) > 0) {
            }
            tree.collect_ended();
        }
        if (fds[0].revents)
            return;
    }
}

} // namespace

const char* start_call_name(StartFailure::Call call) {
    switch (call) {
    case StartFailure::Call::Signalfd:
        return "signalfd";
    case StartFailure::Call::Prctl:
        return "prctl";
    case StartFailure::Call::Fork:
#ifdef QUARN_THREAD_SANITIZER
        return "fork";
#else
        return "clone3";
#endif
    case StartFailure::Call::Dup2:
        return "dup2";
    case StartFailure::Call::CloseRange:
        return "close_range";
    case StartFailure::Call::Execve:
        return "execve";
    }
    return "start";
}

void run_guardian(const GuardianSetup& setup) {
    close_all_but(std::array{setup.stdio[0], setup.stdio[1], setup.stdio[2], setup.start_report,
                             setup.exit_report, setup.lifeline, setup.null_device});
    ::prctl(PR_SET_NAME, "process-guard");
    // Out of this program's group, so that a signal sent to the group (a
    // terminal's Ctrl-C) leaves the guardian to do its work.
    ::setpgid(0, 0);
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    sigset_t child_ended;
    sigemptyset(&child_ended);
    sigaddset(&child_ended, SIGCHLD);
    const int child_signals = ::signalfd(-1, &child_ended, SFD_CLOEXEC | SFD_NONBLOCK);
    if (child_signals < 0)
        report_and_exit(setup.start_report, StartFailure::Call::Signalfd);
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
        report_and_exit(setup.start_report, StartFailure::Call::Prctl);

    const pid_t guardian = ::getpid();
    const pid_t child = fork_process();
    if (child == 0)
        run_child(setup, guardian);
    if (child < 0)
        report_and_exit(setup.start_report, StartFailure::Call::Fork);
    ::close(setup.start_report);
    for (const int fd : setup.stdio) {
        if (fd >= 0)
            ::close(fd);
    }
    for (int target = 0; target < 3; ++target)
        ::dup2(setup.null_device, target);
    ::close(setup.null_device);
    write_all(setup.exit_report, &child, sizeof child);

    Tree tree(child, setup.exit_report);
    watch(tree, setup.lifeline, child_signals);
    tree.end();
    ::_exit(0);
}

} // namespace platform::process
