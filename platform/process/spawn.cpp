/*
 * Launches a child, then starts the watcher that turns its output into events, and returns the two
 * handles for them. The wake descriptor is made before the launch, so that its failure leaves no
 * child behind.
 */
#include "process/spawn.h"

#include "process/child_launch.h"
#include "process/event_channel.h"
#include "process/output_watcher.h"
#include "process/reaper.h"

#include <cerrno>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::process {

Result<SpawnedProcess> spawn(const SpawnOptions& options) {
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake)
        return fail(Error::from_syscall("eventfd", errno));
    auto launched = launch_child(options);
    if (!launched)
        return fail(launched.take_error());

    auto channel = std::make_shared<EventChannel>(std::move(wake));
    OutputEvents events(channel);
    if (auto started =
            start_output_watcher(launched->reaper, channel, std::move(launched->pipes[STDOUT_FILENO]),
                                 std::move(launched->pipes[STDERR_FILENO]));
        !started) {
        // The child is already running here, and with no watcher nobody would read its output or
        // report its end.
        [[maybe_unused]] auto collected = launched->reaper->kill_and_reap();
        return fail(started.error());
    }
    return SpawnedProcess{ChildProcess(std::move(launched->reaper), std::move(launched->pipes[STDIN_FILENO])),
                          std::move(events)};
}

} // namespace platform::process
