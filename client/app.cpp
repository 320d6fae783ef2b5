#include "app.h"

#include "base/standard_streams.h"
#include "client_log.h"
#include "client_state.h"
#include "export/save_export_archive.h"
#include "main_loop_probe.h"
#include "main_window.h"
#include "manifest/application_manifest.h"
#include "manifest/page_permissions.h"
#include "shell/application_builder.h"
#include "shell/dialogs.h"
#include "shell/paths.h"
#include "shell/termination_signals.h"
#include "startup.h"
#include "stop_service.h"
#include "tasks/stack_thread.h"

#include <cstdio>
#include <memory>
#include <optional>

namespace quarn {

namespace {

using platform::shell::Application;

constexpr int build_failure_status = 101;
constexpr size_t manifest_thread_stack = 8 * 1024 * 1024;

// The manifest is built on a thread of its own with a large stack, so that a
// big constant table never weighs on the main thread's stack.
std::optional<platform::shell::ApplicationManifest> build_manifest_on_own_thread() {
    std::optional<platform::shell::ApplicationManifest> manifest;
    const auto ran = platform::tasks::run_with_stack(manifest_thread_stack,
                                                     [&manifest] { manifest.emplace(build_manifest()); });
    if (!ran) {
        std::fprintf(stderr, "failed to start the thread that builds the application manifest: %s\n",
                     ran.error().message().c_str());
        return std::nullopt;
    }
    if (!manifest)
        std::fprintf(stderr, "failed to build the application manifest\n");
    return manifest;
}

platform::shell::CommandTable command_table(const platform::shell::ApplicationManifest& manifest) {
    // Where a download waits when the chosen file's directory takes no new file.
    const auto cache = platform::shell::local_cache_dir(manifest.identifier);
    const std::filesystem::path staging = cache ? *cache / "exports" : std::filesystem::path();
    platform::shell::CommandTable commands;
    commands["save_export_archive"] = platform::shell::Command{
        page_grants(),
        {{"url", platform::shell::ArgumentType::String}, {"fileName", platform::shell::ArgumentType::String}},
        [staging](const nlohmann::json& args, const platform::shell::CommandContext& context) {
            // The save dialog belongs to the window whose page asked.
            const auto choose = [&context](const std::string& proposed_name) {
                return platform::shell::choose_save_path(proposed_name, context.dialog_parent);
            };
            return save_export_archive(args.at("url").get<std::string>(),
                                       args.at("fileName").get<std::string>(), choose, staging);
        }};
    return commands;
}

platform::shell::BridgeSettings bridge_settings(const platform::shell::ApplicationManifest& manifest) {
    platform::shell::BridgeSettings settings;
    settings.global_name = "__quarnBridge";
    settings.application = {manifest.product_name, manifest.version, manifest.identifier};
    settings.permissions = manifest.permissions;
    settings.commands = command_table(manifest);
    settings.own_asset_scheme = "asset";
    settings.links = platform::shell::LinkInterception::On;
    return settings;
}

void bring_main_window_forward(Application& app, const platform::shell::HandOver& hand_over) {
    const auto window = app.window(main_window_label);
    if (!window)
        return;
    // Each request is made even when the one before it failed.
    (void)window->unminimize();
    (void)window->show();
    (void)window->focus(hand_over.activation_token);
}

void on_setup(Application& app) {
    app.manage<ClientState>();
    const ClientLogger& logger = app.state<ClientLogger>();
    logger.log("info", "shell", "application setup complete");

    // A termination signal ends the client as closing its window does, so
    // that the service never outlives it.
    platform::shell::watch_termination_signals([app, logger](int number, std::string_view name) {
        logger.log("info", "shell", "received " + std::string(name) + ", shutting down");
        stop_service(app);
        app.request_exit(128 + number);
    });

    const auto data_directory = webview_data_directory(app, logger);
    launch_startup_task(app, logger, data_directory);
    // The page engine starts while the service is being started; the main
    // window takes it over once the service is healthy.
    (void)app.prepare_page_view(main_window_label, data_directory);
}

void on_window_event(const platform::shell::Window& window, const platform::shell::WindowEvent& event) {
    if (window.label() != main_window_label || event.kind != platform::shell::WindowEventKind::CloseRequested)
        return;
    const Application app = window.app();
    app.state<ClientLogger>().log("info", "shell", "main window close requested");
    stop_service(app);
    app.request_exit(0);
}

} // namespace

int run() {
    // Before the log file is opened, so that it can never become standard
    // error and take in the service's echoed output.
    platform::open_missing_standard_streams();
    const ClientLogger logger = ClientLogger::initialize();
    logger.log("info", "shell", "starting Quarn client");

    auto manifest = build_manifest_on_own_thread();
    if (!manifest)
        return build_failure_status;

    platform::shell::ApplicationBuilder builder;
    builder.single_instance(bring_main_window_forward)
        .page_bridge(bridge_settings(*manifest))
        .manage<ClientLogger>(logger)
        .on_setup(on_setup)
        .on_window_event(on_window_event);

    auto app = builder.build(std::move(*manifest));
    if (!app) {
        std::fprintf(stderr, "failed to build Quarn: %s\n", app.error().message().c_str());
        return build_failure_status;
    }
    start_main_loop_probe();
    return app->run([](Application& running, const platform::shell::RunEvent& event) {
        if (event.kind == platform::shell::RunEventKind::Exit)
            stop_service(running);
    });
}

} // namespace quarn
