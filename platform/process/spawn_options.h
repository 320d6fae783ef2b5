#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace platform::process {

// What becomes of one of the child's standard streams.
enum class Stdio {
    Pipe,    // a pipe to this program (output arrives as line events)
    Null,    // the null device
    Inherit, // this program's own stream
};

struct SpawnOptions {
    // Started as given (no search in PATH); also the child's first argument.
    std::filesystem::path program;
    std::vector<std::string> args;
    // Set on top of this program's environment, which is otherwise inherited
    // whole.
    std::vector<std::pair<std::string, std::string>> env;
    Stdio stdin_mode = Stdio::Pipe;
    Stdio stdout_mode = Stdio::Pipe;
    Stdio stderr_mode = Stdio::Pipe;
};

} // namespace platform::process
