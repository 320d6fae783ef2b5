#include "process/child_launch.h"

#include "process/reaper.h"
#include "process/spawner_thread.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <linux/sched.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform::process {

namespace {

// Every descriptor this file creates stays above the standard streams, so
// that moving the child's ends onto 0, 1 and 2 can never overwrite another.
Result<UniqueFd> above_stdio(UniqueFd fd) {
    if (!fd)
        return fail(Error::from_errno(errno));
    if (fd.get() > STDERR_FILENO)
        return fd;
    const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0)
        return fail(Error::from_errno(errno));
    return UniqueFd(moved);
}

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Result<Pipe> make_pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return fail(Error::from_errno(errno));
    auto read = above_stdio(UniqueFd(ends[0]));
    auto write = above_stdio(UniqueFd(ends[1]));
    if (!read)
        return fail(read.take_error());
    if (!write)
        return fail(write.take_error());
    return Pipe{std::move(*read), std::move(*write)};
}

bool has_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

Result<void> check_options(const SpawnOptions& options) {
    if (options.program.empty() || has_nul(options.program.native()))
        return fail(Error("invalid program path"));
    for (const auto& arg : options.args) {
        if (has_nul(arg))
            return fail(Error("an argument contains a NUL byte"));
    }
    for (const auto& [name, value] : options.env) {
        if (name.empty() || name.find('=') != std::string::npos || has_nul(name) || has_nul(value))
            return fail(Error("invalid environment variable name or value"));
    }
    return {};
}

std::vector<std::string> child_environment(const SpawnOptions& options) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& extra : options.env)
            replaced = replaced || extra.first == name;
        if (!replaced)
            entries.emplace_back(text);
    }
    for (const auto& [name, value] : options.env)
        entries.push_back(name + "=" + value);
    return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Everything the child needs, prepared before the fork: between fork and exec
// only async-signal-safe system calls run.
struct ChildSetup {
    const char* program;
    char* const* argv;
    char* const* envp;
    std::array<int, 3> stdio; // -1 keeps the inherited stream
    int error_report;
    pid_t parent;
};

[[noreturn]] void report_and_exit(int error_report, int error) {
    [[maybe_unused]] const auto written = ::write(error_report, &error, sizeof error);
    ::_exit(127);
}

[[noreturn]] void run_child(const ChildSetup& setup) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before the line above took effect.
    if (::getppid() != setup.parent)
        ::_exit(127);
    for (int target = 0; target < 3; ++target) {
        if (setup.stdio[target] >= 0 && ::dup2(setup.stdio[target], target) < 0)
            report_and_exit(setup.error_report, errno);
    }
    // Marking instead of closing keeps the error report open until exec.
    if (::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        report_and_exit(setup.error_report, errno);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &default_action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(setup.program, setup.argv, setup.envp);
    report_and_exit(setup.error_report, errno);
}

struct Forked {
    pid_t pid = -1;
    UniqueFd pidfd;
    int error = 0;
};

#if defined(__SANITIZE_THREAD__)
#define QUARN_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUARN_THREAD_SANITIZER 1
#endif
#endif

#ifdef QUARN_THREAD_SANITIZER
// ThreadSanitizer cannot follow a raw clone3: the child would inherit its
// internal locks in whatever state other threads held them. Its fork() it
// makes safe, so builds under it fork and then ask for the pidfd; the child
// cannot be recycled before it is reaped, so the pid still names it.
Forked fork_child(const ChildSetup& setup) {
    const pid_t pid = ::fork();
    if (pid == 0)
        run_child(setup);
    if (pid < 0)
        return {-1, UniqueFd(), errno};
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        const int error = errno;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return {-1, UniqueFd(), error};
    }
    return {pid, UniqueFd(pidfd), 0};
}
#else
Forked fork_child(const ChildSetup& setup) {
    int pidfd = -1;
    clone_args args{};
    args.flags = CLONE_PIDFD;
    args.pidfd = reinterpret_cast<uint64_t>(&pidfd);
    args.exit_signal = SIGCHLD;
    const long pid = ::syscall(SYS_clone3, &args, sizeof args);
    if (pid == 0)
        run_child(setup);
    if (pid < 0)
        return {-1, UniqueFd(), errno};
    return {static_cast<pid_t>(pid), UniqueFd(pidfd), 0};
}
#endif

// The child's errno when exec failed, or 0 once exec closed the report pipe.
int read_exec_error(const UniqueFd& report) {
    int error = 0;
    size_t got = 0;
    while (got < sizeof error) {
        const ssize_t n = ::read(report.get(), reinterpret_cast<char*>(&error) + got, sizeof error - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    return got == sizeof error ? error : 0;
}

} // namespace

Result<LaunchedChild> launch_child(const SpawnOptions& options) {
    if (auto checked = check_options(options); !checked)
        return fail(checked.error());

    std::vector<std::string> argv_strings{options.program.native()};
    argv_strings.insert(argv_strings.end(), options.args.begin(), options.args.end());
    std::vector<std::string> env_strings = child_environment(options);
    const std::vector<char*> argv = pointers_to(argv_strings);
    const std::vector<char*> envp = pointers_to(env_strings);

    // The child's ends (closed here once it has started) and ours.
    std::vector<UniqueFd> child_ends;
    LaunchedChild launched;
    std::array<int, 3> stdio{-1, -1, -1};
    const std::array<Stdio, 3> modes{options.stdin_mode, options.stdout_mode, options.stderr_mode};
    for (int target = 0; target < 3; ++target) {
        if (modes[target] == Stdio::Pipe) {
            auto pipe = make_pipe();
            if (!pipe)
                return fail(pipe.take_error());
            const bool child_reads = target == STDIN_FILENO;
            UniqueFd& theirs = child_reads ? pipe->read : pipe->write;
            UniqueFd& ours = child_reads ? pipe->write : pipe->read;
            if (!child_reads)
                ::fcntl(ours.get(), F_SETFL, O_NONBLOCK);
            stdio[target] = theirs.get();
            child_ends.push_back(std::move(theirs));
            launched.pipes[target] = std::move(ours);
        } else if (modes[target] == Stdio::Null) {
            auto null = above_stdio(UniqueFd(::open("/dev/null", O_RDWR | O_CLOEXEC)));
            if (!null)
                return fail(Error("/dev/null: " + null.error().message()));
            stdio[target] = null->get();
            child_ends.push_back(std::move(*null));
        }
    }
    auto report = make_pipe();
    if (!report)
        return fail(report.take_error());

    const ChildSetup setup{options.program.c_str(), argv.data(), envp.data(), stdio,
                           report->write.get(),     ::getpid()};
    Forked forked;
    if (auto ran = SpawnerThread::run([&] { forked = fork_child(setup); }); !ran)
        return fail(ran.error());
    child_ends.clear();
    report->write.reset();
    if (forked.pid < 0)
        return fail(Error::from_errno(options.program.native(), forked.error));

    launched.reaper = std::make_shared<Reaper>(forked.pid, std::move(forked.pidfd));
    if (const int exec_error = read_exec_error(report->read)) {
        [[maybe_unused]] auto collected = launched.reaper->reap();
        return fail(Error::from_errno(options.program.native(), exec_error));
    }
    return launched;
}

} // namespace platform::process
