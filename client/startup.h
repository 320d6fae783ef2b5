#pragma once

#include "client_log.h"
#include "shell/application.h"

#include <filesystem>
#include <optional>
#include <string>

namespace quarn {

// Why the start failed: the message for the user and, when the service
// exited while starting, the last lines it wrote to standard error.
struct StartupFailure {
    std::string message;
    std::string service_output;
};

// Starts the local service, waits until it is healthy and opens the main
// window on its page.
platform::Result<void, StartupFailure> start_client(const platform::shell::Application& app,
                                                    std::optional<std::filesystem::path> data_directory);

// Runs start_client on a task of its own. On failure: logs the message,
// writes it to standard error, shows it in a message box (with the service's
// output below it) and, once the box is dismissed, ends the application with
// status 1.
void launch_startup_task(platform::shell::Application app, ClientLogger logger,
                         std::optional<std::filesystem::path> data_directory);

} // namespace quarn
