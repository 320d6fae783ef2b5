#include "runtime/sidecar_path.h"

#include "runtime/search_path.h"

#include "process/captured_output.h"

#include <chrono>
#include <cstdlib>

namespace quarn {

namespace {

using namespace platform::process;

// A login shell that has not answered by then is given up on.
constexpr auto shell_limit = std::chrono::seconds(3);

std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// What the user's login shell says PATH is, if it says so in time.
std::optional<std::string> login_shell_path() {
    std::string shell = environment_value("SHELL");
    if (shell.empty())
        shell = "/bin/sh";
    SpawnOptions options;
    options.program = shell;
    options.args = {"-ilc", "printf '%s' \"" + std::string(search_path_marker) + "$PATH\""};
    options.stdin_mode = Stdio::Null;
    options.stderr_mode = Stdio::Null;
    // The output is read while the shell runs, so that a shell printing more
    // than a pipe holds cannot block, and reading stops at the deadline even
    // when a program the shell started in the background keeps the pipe open.
    auto captured = capture_output(options, std::chrono::steady_clock::now() + shell_limit);
    if (!captured || captured->exit.code != 0)
        return std::nullopt;
    return login_path_from_output(captured->bytes);
}

} // namespace

std::optional<std::string> sidecar_path() {
    const std::string own_path = environment_value("PATH");
    const auto login_path = login_shell_path();
    return merge_search_path(login_path, own_path);
}

} // namespace quarn
