/*
 * Prepares and opens the client's window. One function finds or creates the private directory for
 * the web view's data, the other fills in the window options and asks the shell to create the
 * window. The directory is handed over as an optional, so the window can be requested without one.
 * When the page asks for a further window, a handler either passes the address to the desktop's
 * browser or logs it and drops it.
 */
#include "main_window.h"

#include "base/private_files.h"
#include "shell/opener.h"
#include "shell/paths.h"

namespace quarn {

namespace {

constexpr platform::shell::LogicalSize inner_size{1280, 820};
constexpr platform::shell::LogicalSize min_inner_size{960, 640};

// The page never gets a second window: web addresses go to the desktop's
// browser, everything else is refused.
void refuse_new_window(const ClientLogger& logger, const std::string& url) {
    const auto parsed = platform::url::Url::parse(url);
    // An address that does not parse leaves the scheme empty, so it falls through to the refusal
    // below.
    const std::string scheme = parsed ? parsed->scheme() : std::string();
    if (scheme == "http" || scheme == "https") {
        if (const auto opened = platform::shell::open_url(url); opened)
            logger.log("info", "shell", "opened " + url + " in default browser");
        else
            logger.log("error", "shell",
                       "failed to open " + url + " in default browser: " + opened.error().message());
        return;
    }
    logger.log("warn", "shell", "blocked new window for " + url);
}

} // namespace

std::optional<std::filesystem::path> webview_data_directory(const platform::shell::Application& app,
                                                            const ClientLogger& logger) {
    const auto local = platform::shell::local_data_dir(app.manifest().identifier);
    if (!local)
        return std::nullopt;
    const auto directory = *local / "webview-v2";
    // Cookies and local storage are the user's alone.
    if (auto opened = platform::open_private_directory(directory); !opened) {
        // The failure goes to the log only; the caller sees the same empty result as when there is
        // no local data directory.
        logger.log("warn", "shell",
                   "failed to create webview data directory " + directory.string() + ": " +
                       opened.error().message());
        return std::nullopt;
    }
    return directory;
}

platform::Result<void> open_main_window(const platform::shell::Application& app, const ClientLogger& logger,
                                        const platform::url::Url& page,
                                        std::optional<std::filesystem::path> data_directory) {
    platform::shell::WindowOptions options;
    options.label = main_window_label;
    options.url = page.href();
    options.title = "Quarn";
    options.inner_size = inner_size;
    options.min_inner_size = min_inner_size;
    options.placement = platform::shell::WindowPlacement::Centered;
    // The handler holds its own copy of the logger because it can run long after this function,
    // and the reference it was given, are gone.
    options.on_new_window = [logger](const std::string& url) { refuse_new_window(logger, url); };
    options.data_directory = std::move(data_directory);
    return app.create_window(std::move(options));
}

} // namespace quarn
