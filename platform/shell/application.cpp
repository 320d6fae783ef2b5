/*
 * Implements the application handle as a thin layer over the shared core, whose windows and engine
 * belong to the main thread. Calls from other threads are carried there: request_exit() posts and
 * returns, while the window calls wait for a result.
 */
#include "shell/application.h"

#include "shell/application_core.h"

namespace platform::shell {

Application::Application(std::shared_ptr<detail::ApplicationCore> core)
    : m_core(std::move(core)), m_state(m_core->state) {}

const ApplicationManifest& Application::manifest() const {
    return *m_core->manifest;
}

void Application::request_exit(int status) const {
    if (tasks::on_main_thread()) {
        m_core->exit(status);
        return;
    }
    // The closure holds the core, so the core exists until the request has run.
    tasks::post_to_main([core = m_core, status] { core->exit(status); });
}

Result<void> Application::create_window(WindowOptions options) const {
    // options can be captured by reference because the call waits for the closure.
    return m_core->on_main(Result<void>(fail(Error("the application has ended"))),
                           [core = m_core, &options] { return core->create_window(std::move(options)); });
}

Result<void> Application::prepare_page_view(std::string label,
                                            std::optional<std::filesystem::path> data_directory) const {
    return m_core->on_main(Result<void>(fail(Error("the application has ended"))), [&]() -> Result<void> {
        if (m_core->finished)
            return fail(Error("the application has ended"));
        m_core->engine->prepare(label, data_directory);
        return {};
    });
}

std::optional<Window> Application::window(std::string_view label) const {
    const bool open =
        m_core->on_main(false, [&] { return m_core->find_window(std::string(label)) != nullptr; });
    if (!open)
        return std::nullopt;
    // The handle is made from the label, not the window, which may close at any moment.
    return Window(m_core, std::string(label));
}

int Application::run(RunEventHook on_run_event) {
    return m_core->run(*this, std::move(on_run_event));
}

} // namespace platform::shell
