/*
 * Starts a program through a guardian process and learns whether its exec succeeded.
 * launch_child() builds the argument and environment arrays, the standard streams and three
 * private pipes, forks the guardian on the spawner thread, and closes its copies of the other
 * side's ends. It then waits on the start report, reads the child's pid from the exit report and
 * gives the guardian to a Reaper. From then on a failed start is cleaned up through that Reaper.
 */
#include "process/child_launch.h"

#include "process/guardian.h"
#include "process/reaper.h"
#include "process/spawner_thread.h"
#include "process/thread_sanitizer.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/sched.h>
#include <optional>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform::process {

namespace {

// Every descriptor this file creates stays above the standard streams, so
// that moving the child's ends onto 0, 1 and 2 can never overwrite another.
// `subject` names the file in an error.
Result<UniqueFd> above_stdio(UniqueFd fd, std::string_view subject = {}) {
    // If this program runs with descriptor 1 closed, a new pipe may get number 1; it is then
    // duplicated to 3 or higher and the low original goes with the parameter.
    if (fd.get() > STDERR_FILENO)
        return fd;
    const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0)
        return fail(Error::from_syscall("fcntl", errno, subject));
    return UniqueFd(moved);
}

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Result<Pipe> make_pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return fail(Error::from_syscall("pipe2", errno));
    // Both ends get an owner before either result is checked, so a failure of one does not leak
    // the other.
    auto read = above_stdio(UniqueFd(ends[0]));
    auto write = above_stdio(UniqueFd(ends[1]));
    if (!read)
        return fail(read.take_error());
    if (!write)
        return fail(write.take_error());
    return Pipe{std::move(*read), std::move(*write)};
}

// exec takes C strings, so a NUL inside one would silently cut it short.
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
    // A name with '=' would change meaning: "A=B" with value "c" becomes "A=B=c", which reads as A
    // with the value "B=c".
    for (const auto& [name, value] : options.env) {
        if (name.empty() || name.find('=') != std::string::npos || has_nul(name) || has_nul(value))
            return fail(Error("invalid environment variable name or value"));
    }
    return {};
}

// Inherited entries that options.env names are left out and the new values appended, so PATH=/bin
// with an extra PATH=/opt yields just PATH=/opt. An inherited entry without '=' counts as a name
// in full.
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

// The pointers borrow from `strings`, which must stay alive and unchanged until the fork. The
// closing null is the end mark exec needs.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// A negative pid means failure, and then failed_call and error say which system call failed and
// why.
struct Forked {
    pid_t pid = -1;
    UniqueFd pidfd;
    const char* failed_call = nullptr;
    int error = 0;
};

#ifdef QUARN_THREAD_SANITIZER
// Under ThreadSanitizer the guardian is forked and the pidfd asked for
// afterwards; the guardian cannot be recycled before it is reaped, so the
// pid still names it.
Forked fork_guardian(const GuardianSetup& setup) {
    const pid_t pid = ::fork();
    if (pid == 0)
        run_guardian(setup);
    if (pid < 0)
        return {-1, UniqueFd(), "fork", errno};
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        // Saved first, because kill() and waitpid() may overwrite errno.
        const int error = errno;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return {-1, UniqueFd(), "pidfd_open", error};
    }
    return {pid, UniqueFd(pidfd)};
}
#else
Forked fork_guardian(const GuardianSetup& setup) {
    int pidfd = -1;
    // Without a shared address space or a new stack, clone3 behaves like fork: the guardian
    // continues on its own copy of this memory, so the pointers in `setup` stay valid there.
    // SIGCHLD as the exit signal lets an ordinary wait collect it.
    clone_args args{};
    args.flags = CLONE_PIDFD;
    args.pidfd = reinterpret_cast<uint64_t>(&pidfd);
    args.exit_signal = SIGCHLD;
    // The pidfd comes from the same call as the pid, so there is no moment at which one exists
    // without the other.
    const long pid = ::syscall(SYS_clone3, &args, sizeof args);
    if (pid == 0)
        run_guardian(setup);
    if (pid < 0)
        return {-1, UniqueFd(), "clone3", errno};
    return {static_cast<pid_t>(pid), UniqueFd(pidfd)};
}
#endif

// Reads exactly `size` bytes; false at end-of-file before them.
bool read_exact(const UniqueFd& from, void* data, size_t size) {
    // A pipe may hand over fewer bytes than asked for, so the parts are added up. An interrupted
    // read is retried; other read errors give false, just like an early end.
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(from.get(), static_cast<char*>(data) + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// The step that failed to start the child, or none once exec closed the
// report pipe.
std::optional<StartFailure> read_start_failure(const UniqueFd& report) {
    StartFailure failure{};
    if (!read_exact(report, &failure, sizeof failure))
        return std::nullopt;
    return failure;
}

Result<UniqueFd> open_null_device() {
    // Opened for both directions, so the same descriptor can serve as input or as output.
    UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!null)
        return fail(Error::from_syscall("open", errno, "/dev/null"));
    return above_stdio(std::move(null), "/dev/null");
}

} // namespace

Result<LaunchedChild> launch_child(const SpawnOptions& options) {
    if (auto checked = check_options(options); !checked)
        return fail(checked.error());

    // The program path as given becomes argv[0], ahead of the caller's arguments.
    std::vector<std::string> argv_strings{options.program.native()};
    argv_strings.insert(argv_strings.end(), options.args.begin(), options.args.end());
    std::vector<std::string> env_strings = child_environment(options);
    const std::vector<char*> argv = pointers_to(argv_strings);
    const std::vector<char*> envp = pointers_to(env_strings);

    // The child's ends (closed here once it has started) and ours.
    std::vector<UniqueFd> child_ends;
    LaunchedChild launched;
    // A stream whose mode is neither Pipe nor Null keeps -1 here.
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
            // The two ends of a pipe have separate status flags, so reads here do not block while
            // the child's writes still do. Close-on-exec is a descriptor flag and survives this
            // call.
            if (!child_reads)
                ::fcntl(ours.get(), F_SETFL, O_NONBLOCK);
            // Moving the owner into child_ends keeps the descriptor number, so the number noted
            // here stays valid until child_ends is cleared.
            stdio[target] = theirs.get();
            child_ends.push_back(std::move(theirs));
            launched.pipes[target] = std::move(ours);
        } else if (modes[target] == Stdio::Null) {
            auto null = open_null_device();
            if (!null)
                return fail(null.take_error());
            stdio[target] = null->get();
            child_ends.push_back(std::move(*null));
        }
    }
    // The start report carries a StartFailure, the exit report begins with the child's pid, and
    // the lifeline's write end is handed to the Reaper below.
    auto start_report = make_pipe();
    auto exit_report = make_pipe();
    auto lifeline = make_pipe();
    auto null_device = open_null_device();
    for (auto* pipe : {&start_report, &exit_report, &lifeline}) {
        if (!*pipe)
            return fail(pipe->take_error());
    }
    if (!null_device)
        return fail(null_device.take_error());

    // Holds just borrowed pointers and descriptor numbers; the strings, arrays and pipes above
    // must outlive the fork.
    const GuardianSetup setup{
        options.program.c_str(),  argv.data(),          envp.data(),       stdio, start_report->write.get(),
        exit_report->write.get(), lifeline->read.get(), null_device->get()};
    Forked forked;
    if (auto ran = SpawnerThread::run([&] { forked = fork_guardian(setup); }); !ran)
        return fail(ran.error());
    // These must close before the reads below: a pipe reaches its end only when no write end is
    // left, so a copy kept here would make read_start_failure() wait forever after a successful
    // exec.
    child_ends.clear();
    start_report->write.reset();
    exit_report->write.reset();
    lifeline->read.reset();
    null_device->reset();
    const std::string& program = options.program.native();
    if (forked.pid < 0)
        return fail(Error::from_syscall(forked.failed_call, forked.error, program));

    // Blocks until exec closes the report or a failure record arrives.
    const auto start_failure = read_start_failure(start_report->read);
    int child_pid = -1;
    // Takes exactly the pid and leaves whatever follows in the pipe for the Reaper, which receives
    // this read end next.
    if (!read_exact(exit_report->read, &child_pid, sizeof child_pid))
        child_pid = -1;
    // Built even when the start failed, because the guardian exists by now and has to be collected
    // on both paths.
    launched.reaper = std::make_shared<Reaper>(
        child_pid, Reaper::Guardian{forked.pid, std::move(forked.pidfd), std::move(exit_report->read),
                                    std::move(lifeline->write)});
    if (start_failure || child_pid < 0) {
        // The result is dropped on purpose: the caller needs the reason the start failed, not how
        // the cleanup went.
        [[maybe_unused]] auto collected = launched.reaper->kill_and_reap();
        if (start_failure)
            return fail(
                Error::from_syscall(start_call_name(start_failure->call), start_failure->error, program));
        // The guardian ended without a word of the child.
        return fail(Error::from_syscall("read", ECHILD, program));
    }
    return launched;
}

} // namespace platform::process
