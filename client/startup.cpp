#include "startup.h"

#include "client_state.h"
#include "main_window.h"
#include "runtime/health_probe.h"
#include "runtime/loopback_address.h"
#include "runtime/output_relay.h"
#include "runtime/service_launcher.h"
#include "runtime/sidecar_path.h"
#include "shell/dialogs.h"
#include "tasks/task_runtime.h"
#include "url/url.h"

#include <chrono>
#include <cstdio>

namespace quarn {

namespace {

constexpr auto health_limit = std::chrono::seconds(20);

platform::Failure<std::string> failure(std::string message) { return platform::fail(std::move(message)); }

} // namespace

platform::Result<void, std::string> start_client(const platform::shell::Application& app,
                                                 std::optional<std::filesystem::path> data_directory) {
    const ClientLogger& logger = app.state<ClientLogger>();

    const auto address = free_loopback_addr();
    if (!address)
        return failure("无法选择本地端口：" + address.error().message());
    logger.log("info", "shell", "selected local service address " + address->text());

    // A failed worker only means the service inherits our PATH.
    auto captured = platform::tasks::run_blocking([] { return sidecar_path(); });
    const std::optional<std::string> search_path = captured ? *captured : std::nullopt;

    auto started = start_service(*address, search_path);
    if (!started)
        return failure(started.error());
    logger.log("info", "sidecar", "quarn sidecar spawned");
    auto child = std::move(started->process);
    start_output_relay(std::move(started->events), logger);

    // Until the handle is stored, a failed start must not leave the service
    // running, whatever the reason.
    const auto health = platform::tasks::run_blocking([&] { return wait_for_service(*address, health_limit); });
    if (!health) {
        (void)child.kill();
        return failure("等待本地服务失败：" + health.error().message());
    }
    if (!*health) {
        logger.log("error", "shell", "local service startup failed: " + health->error());
        (void)child.kill();
        return failure(health->error());
    }
    logger.log("info", "sidecar", "local service health check passed");

    if (!app.state<ClientState>().store(child)) {
        (void)child.kill();
        return failure("本地服务状态已损坏");
    }

    const auto page = platform::url::Url::parse("http://" + address->text() + "/");
    if (!page)
        return failure("本地服务地址无效：" + page.error().message());

    const auto opened = open_main_window(app, logger, *page, std::move(data_directory));
    if (!opened)
        return failure("无法打开 Quarn 窗口：" + opened.error().message());
    logger.log("info", "shell", "main window opened");
    return {};
}

void launch_startup_task(platform::shell::Application app, ClientLogger logger,
                         std::optional<std::filesystem::path> data_directory) {
    platform::tasks::spawn("startup", [app, logger, data_directory]() mutable {
        const auto started = start_client(app, std::move(data_directory));
        if (started)
            return;
        const std::string& message = started.error();
        logger.log("error", "shell", "startup failed: " + message);
        std::fprintf(stderr, "Quarn client startup failed: %s\n", message.c_str());
        std::fflush(stderr);
        platform::shell::show_message("Quarn 启动失败", message);
        app.request_exit(1);
    });
}

} // namespace quarn
