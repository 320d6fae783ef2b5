#pragma once

#include "base/gobject_ptr.h"
#include "base/result.h"
#include "shell/application_builder.h"
#include "shell/page_engine.h"
#include "shell/window_options.h"
#include "tasks/task_runtime.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _GMainLoop GMainLoop;

namespace platform::shell::detail {

// What an Application handle points at. Everything that touches the toolkit
// runs on the main thread; on_main() gets there from any thread.
struct ApplicationCore : std::enable_shared_from_this<ApplicationCore> {
    struct OpenWindow {
        GtkWindow* window = nullptr;
        NewWindowHandler on_new_window;
    };

    ApplicationCore(ApplicationManifest manifest, std::shared_ptr<StateRegistry> state);
    ~ApplicationCore();

    // Runs `work` on the main thread and waits for it; `ended` when the event
    // loop has already finished and would never run it.
    template <typename R, typename F> R on_main(R ended, F&& work) {
        if (tasks::on_main_thread())
            return work();
        if (finished)
            return ended;
        return tasks::run_on_main(std::forward<F>(work));
    }

    // Main thread only, below.
    Result<void> create_window(WindowOptions options);
    GtkWindow* find_window(const std::string& label) const;
    void exit(int status);
    int run(Application& app, RunEventHook on_run_event);
    void deliver(const std::string& label, const WindowEvent& event);
    void forget_window(const std::string& label);
    void new_window_requested(const std::string& label, const char* uri);

    const std::shared_ptr<const ApplicationManifest> manifest;
    const std::shared_ptr<StateRegistry> state;
    SetupHook setup;
    WindowEventHook window_event;
    std::vector<PageViewHook> page_view_hooks;
    std::unique_ptr<PageEngine> engine;

    std::map<std::string, OpenWindow> windows;
    GMainLoopPtr loop;
    std::optional<int> exit_status;
    bool running = false;
    std::atomic<bool> finished = false;
    RunEventHook on_run_event;
    Application* running_app = nullptr;
};

} // namespace platform::shell::detail
