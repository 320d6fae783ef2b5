#pragma once

#include "base/result.h"
#include "shell/events.h"
#include "shell/manifest.h"
#include "shell/state_registry.h"
#include "shell/window.h"
#include "shell/window_options.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::shell {

namespace detail {
struct ApplicationCore;
}

class Application;
using RunEventHook = std::function<void(Application&, const RunEvent&)>;

// A handle on a built application; copies share the same application and
// may be used from any thread unless a method says otherwise.
class Application {
  public:
    const ApplicationManifest& manifest() const;

    // Shared values by type; see StateRegistry.
    template <typename T, typename... Args> bool manage(Args&&... args) const {
        return m_state->manage<T>(std::forward<Args>(args)...);
    }
    template <typename T> T& state() const { return m_state->get<T>(); }
    template <typename T> T* try_state() const { return m_state->try_get<T>(); }

    // Ends the event loop with `status`. The first request wins.
    void request_exit(int status) const;

    // Creates a window on the main thread and waits until it exists.
    Result<void> create_window(WindowOptions options) const;

    // Creates the page engine for the window `label` ahead of the window
    // itself, so that the engine starts while other work goes on. A later
    // create_window() with the same label and data directory uses it; once
    // the engine runs, that window's page is requested before the window is
    // drawn, and the window is shown when the page starts loading (at the
    // latest half a second later). Shows nothing itself.
    Result<void> prepare_page_view(std::string label,
                                   std::optional<std::filesystem::path> data_directory) const;

    // The open window with this label.
    std::optional<Window> window(std::string_view label) const;

    // Runs the event loop on the calling (main) thread: the setup hook, then
    // every event until an exit is requested, then the windows close and the
    // final Exit event is delivered. Returns the requested exit status.
    int run(RunEventHook on_run_event = {});

  private:
    friend class ApplicationBuilder;
    friend class Window;
    explicit Application(std::shared_ptr<detail::ApplicationCore> core);

    std::shared_ptr<detail::ApplicationCore> m_core;
    std::shared_ptr<StateRegistry> m_state;
};

} // namespace platform::shell
