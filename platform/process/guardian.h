#pragma once

#include <array>
#include <sys/types.h>

namespace platform::process {

// Everything the guardian and the child it starts need, prepared before the
// fork: from the fork on, only async-signal-safe system calls run.
struct GuardianSetup {
    const char* program;
    char* const* argv;
    char* const* envp;
    std::array<int, 3> stdio; // -1 keeps the inherited stream
    // Receives a StartFailure when the child could not be started; closes
    // without one once exec succeeded.
    int start_report;
    // Receives the child's wait status (si_code, si_status) once it ended.
    int exit_report;
    // The end of a pipe only this program writes to: it reads end-of-file
    // when this program closes it or ends, however it ends.
    int lifeline;
    int null_device;
};

// The step of starting the child that failed, with its errno, as the
// guardian or the child reports it before exiting.
struct StartFailure {
    enum class Call : int { Signalfd, Prctl, Fork, Dup2, CloseRange, Execve };
    Call call;
    int error;
};

// The name of the system call a StartFailure::Call stands for.
const char* start_call_name(StartFailure::Call call);

// The body of the guardian process, forked from this program's spawner
// thread. It keeps only the descriptors named in `setup`, becomes the
// subreaper of everything the child starts, starts the child as the leader of
// a process group of its own, reports its exit, and, once the lifeline
// closes, kills the child, its group and every process it adopted until none
// is left. Never returns.
[[noreturn]] void run_guardian(const GuardianSetup& setup);

} // namespace platform::process
