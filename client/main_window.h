#pragma once

#include "client_log.h"
#include "shell/application.h"
#include "url/url.h"

#include <filesystem>
#include <optional>

namespace quarn {

// The label of the client's one window; the page permissions are bound to it.
inline constexpr const char* main_window_label = "main";

// "webview-v2" under the application's local data directory, created when
// missing. Nothing when there is no such directory or it cannot be created
// (the latter is logged).
std::optional<std::filesystem::path> webview_data_directory(const platform::shell::Application& app,
                                                            const ClientLogger& logger);

// Opens the window `main` on the service's page and waits until it exists.
platform::Result<void> open_main_window(const platform::shell::Application& app, const ClientLogger& logger,
                                        const platform::url::Url& page,
                                        std::optional<std::filesystem::path> data_directory);

} // namespace quarn
