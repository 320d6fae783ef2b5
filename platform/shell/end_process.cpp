/*
 * Flushes every open C output stream, then exits without running atexit handlers.
 */
#include "shell/end_process.h"

#include <cstdio>
#include <cstdlib>

namespace platform::shell {

void end_process(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

} // namespace platform::shell
