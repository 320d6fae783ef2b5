#pragma once

#include "process/spawn_options.h"

#include <string>
#include <utility>

namespace process_test {

// Options that run `script` with /bin/sh.
inline platform::process::SpawnOptions shell(std::string script) {
    platform::process::SpawnOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", std::move(script)};
    return options;
}

} // namespace process_test
