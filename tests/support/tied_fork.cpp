/*
 * Forks a child that the kernel kills when its parent ends.
 */
#include "tied_fork.h"

#include <csignal>
#include <stdexcept>
#include <sys/prctl.h>
#include <unistd.h>

namespace quarn_test {

pid_t fork_tied_to_test() {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before prctl took effect, and then no signal would come.
        if (getppid() != parent)
            _exit(127);
    }
    return pid;
}

} // namespace quarn_test
