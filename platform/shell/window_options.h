#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform::shell {

// A size in logical pixels (before the display's scale factor).
struct LogicalSize {
    int width = 0;
    int height = 0;
};

enum class WindowPlacement { Default, Centered };

// Told of every request of the page for a new window, with the requested URL
// already resolved against the page. The shell never opens a second window or
// page view for such a request: it is always refused.
using NewWindowHandler = std::function<void(const std::string& url)>;

// Everything the shell needs to create a window showing an external page.
struct WindowOptions {
    std::string label{}; // unique among the application's open windows
    std::string url{};   // absolute URL of the page
    std::string title{};
    std::optional<LogicalSize> inner_size{};
    std::optional<LogicalSize> min_inner_size{};
    WindowPlacement placement = WindowPlacement::Default;
    // Where the page engine keeps cookies, storage and cache; the engine's
    // default storage when absent.
    std::optional<std::filesystem::path> data_directory{};
    NewWindowHandler on_new_window{};
};

} // namespace platform::shell
