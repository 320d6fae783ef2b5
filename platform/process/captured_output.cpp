/*
 * Launches a child with its standard output on a pipe, gathers the bytes in a poll loop, then
 * kills and collects the child before looking at how the reading went. That order means a failed
 * read leaves no child behind.
 */
#include "process/captured_output.h"

#include "process/child_launch.h"
#include "process/reaper.h"

#include <array>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace platform::process {

namespace {

using Clock = std::chrono::steady_clock;

// Reads until the output ends and the child has ended, or the deadline.
// Fails only when waiting or reading fails.
Result<void> read_until_done(int output, int exit_fd, Clock::time_point deadline, std::string& bytes) {
    // The two ends are tracked apart: a child may close its output and run on, or exit while a
    // program it started still holds the pipe.
    bool output_open = true;
    bool exited = false;
    while (output_open || !exited) {
        // Rounded up so that a remainder of 0.4 ms waits 1 ms; rounded down it would be 0 and end
        // the reading early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return {};
        std::array<pollfd, 2> fds{{{exit_fd, POLLIN, 0}, {output, POLLIN, 0}}};
        // The output comes second so that a count of 1 leaves it out; a pipe at its end would make
        // poll return at once each time.
        const nfds_t count = output_open ? 2 : 1;
        const int ready = ::poll(fds.data(), count, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            return fail(Error::from_syscall("poll", errno));
        if (ready <= 0)
            continue;
        exited = exited || fds[0].revents != 0;
        // Any event leads to a read, since a hangup may come without POLLIN and read() then
        // returns the 0 that marks the end.
        if (output_open && fds[1].revents != 0) {
            char buffer[8192];
            const ssize_t got = ::read(output, buffer, sizeof buffer);
            if (got > 0)
                bytes.append(buffer, static_cast<size_t>(got));
            else if (got == 0)
                output_open = false;
            else if (errno != EINTR && errno != EAGAIN)
                return fail(Error::from_syscall("read", errno));
        }
    }
    return {};
}

} // namespace

Result<CapturedOutput> capture_output(SpawnOptions options, Clock::time_point deadline) {
    if (options.stderr_mode == Stdio::Pipe)
        return fail(Error("standard error cannot be captured"));
    options.stdout_mode = Stdio::Pipe;
    auto launched = launch_child(options);
    if (!launched)
        return fail(launched.take_error());
    // Closed before the reading starts, so that a child that reads its input to the end does not
    // wait until the deadline.
    launched->pipes[STDIN_FILENO].reset();

    CapturedOutput captured;
    auto read = read_until_done(launched->pipes[STDOUT_FILENO].get(), launched->reaper->exit_fd(), deadline,
                                captured.bytes);
    // The signal cannot change how a child that has already ended ended.
    auto exit = launched->reaper->kill_and_reap();
    if (!read)
        return fail(read.error());
    if (!exit)
        return fail(exit.take_error());
    captured.exit = *exit;
    return captured;
}

} // namespace platform::process
