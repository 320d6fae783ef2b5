#pragma once

#include "client_log.h"
#include "shell/application.h"

#include <filesystem>
#include <optional>
#include <string>

namespace quarn {

// Starts the local service, waits until it is healthy and opens the main
// window on its page. The failure is the message for the user.
platform::Result<void, std::string> start_client(const platform::shell::Application& app,
                                                 std::optional<std::filesystem::path> data_directory);

// Runs start_client on a task of its own. On failure: logs it, writes it to
// standard error, shows it in a message box and, once the box is dismissed,
// ends the application with status 1.
void launch_startup_task(platform::shell::Application app, ClientLogger logger,
                         std::optional<std::filesystem::path> data_directory);

} // namespace quarn
