// Starts `/bin/sh -c SCRIPT` as a child whose standard output is this
// program's, then waits to be killed.
#include "process/spawn.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    platform::process::SpawnOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", argv[1]};
    options.stdout_mode = platform::process::Stdio::Inherit;
    auto spawned = platform::process::spawn(options);
    if (!spawned) {
        std::fprintf(stderr, "%s\n", spawned.error().message().c_str());
        return 1;
    }
    while (true)
        ::pause();
}
