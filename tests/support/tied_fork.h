#pragma once

#include <sys/types.h>

namespace quarn_test {

// fork() for a helper the tests start: the child is killed when the test
// process ends, however it ends, and exits at once if that has happened
// already. Returns 0 in the child and the child's PID in the test; throws
// when no process can be made.
pid_t fork_tied_to_test();

} // namespace quarn_test
