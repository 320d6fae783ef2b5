// Starts `sleep` as a child, prints the child's PID, then waits to be killed.
#include "process/spawn.h"

#include <cstdio>
#include <unistd.h>

int main() {
    platform::process::SpawnOptions options;
    options.program = "/bin/sleep";
    options.args = {"300"};
    auto spawned = platform::process::spawn(options);
    if (!spawned) {
        std::fprintf(stderr, "%s\n", spawned.error().message().c_str());
        return 1;
    }
    std::printf("%d\n", static_cast<int>(spawned->process.pid()));
    std::fflush(stdout);
    while (true)
        ::pause();
}
