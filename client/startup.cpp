#include "startup.h"

#include "client_state.h"
#include "main_window.h"
#include "process/listener_owner.h"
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
#include <string_view>
#include <vector>

namespace quarn {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto health_limit = std::chrono::seconds(20);

platform::Failure<StartupFailure> failure(std::string message, std::string service_output = {}) {
    return platform::fail(StartupFailure{std::move(message), std::move(service_output)});
}

// "code=1 signal=none" as the relay writes it, or why it is not known.
std::string exit_text(const platform::Result<platform::process::ExitRecord>& exit) {
    return exit ? exit_record_text(*exit) : exit.error().message();
}

// The service's last standard-error lines, one a line without their
// terminators, within the last `character_limit` characters.
std::string last_words(const std::vector<std::string>& lines) {
    constexpr size_t character_limit = 2000;
    std::string joined;
    for (std::string_view line : lines) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        joined += (joined.empty() ? "" : "\n") + std::string(line);
    }
    size_t characters = 0;
    for (size_t at = joined.size(); at > 0; --at) {
        // Counts the bytes that start a UTF-8 sequence.
        if ((static_cast<unsigned char>(joined[at - 1]) & 0xC0) != 0x80 && ++characters == character_limit)
            return joined.substr(at - 1);
    }
    return joined;
}

// Fails a start whose service is running: logs the reason, stops the service
// and returns the failure.
platform::Failure<StartupFailure> stop_and_fail(const ClientLogger& logger,
                                                platform::process::ChildProcess& child, std::string message,
                                                std::string service_output = {}) {
    logger.log("error", "shell", "local service startup failed: " + message);
    (void)child.kill();
    return failure(std::move(message), std::move(service_output));
}

} // namespace

platform::Result<void, StartupFailure> start_client(const platform::shell::Application& app,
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
    const auto relayed = start_output_relay(std::move(started->events), logger);

    // Between attempts the probe watches the service: one that has exited
    // will never answer.
    bool exited = false;
    const ProbePause pause_or_exit = [&](std::chrono::milliseconds pause) -> std::optional<std::string> {
        const auto ended = child.ended_by(Clock::now() + pause);
        if (!ended)
            return std::nullopt;
        exited = true;
        return "本地服务启动后立即退出（" + exit_text(*ended) + "）";
    };

    // Until the handle is stored, a failed start must not leave the service
    // running, whatever the reason.
    const auto health = platform::tasks::run_blocking(
        [&] { return wait_for_service(*address, health_limit, pause_or_exit); });
    if (!health) {
        (void)child.kill();
        return failure("等待本地服务失败：" + health.error().message());
    }
    if (!*health) {
        if (!exited)
            return stop_and_fail(logger, child, health->error());
        // The relay's "exited" record goes first in the log when it comes in time.
        (void)relayed->wait_until_ended(Clock::now() + exit_record_wait);
        return stop_and_fail(logger, child, health->error(), last_words(relayed->last_error_lines()));
    }
    // Another user's program may have taken the port before the service and
    // answered in its place.
    const auto owned = platform::process::listener_held_by_tree(*address, child.tree_root());
    if (!owned || !*owned)
        return stop_and_fail(logger, child, "本地服务地址被其他程序占用（" + address->text() + "）");
    logger.log("info", "sidecar", "local service health check passed");

    if (!app.state<ClientState>().store(child, relayed)) {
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

namespace {

void report_startup_failure(const platform::shell::Application& app, const ClientLogger& logger,
                            const StartupFailure& failure) {
    const std::string& message = failure.message;
    logger.log("error", "shell", "startup failed: " + message);
    std::fprintf(stderr, "Quarn client startup failed: %s\n", message.c_str());
    std::fflush(stderr);
    const std::string& output = failure.service_output;
    platform::shell::show_message("Quarn 启动失败", output.empty() ? message : message + "\n\n" + output);
    app.request_exit(1);
}

} // namespace

void launch_startup_task(platform::shell::Application app, ClientLogger logger,
                         std::optional<std::filesystem::path> data_directory) {
    const auto spawned = platform::tasks::spawn("startup", [app, logger, data_directory]() mutable {
        const auto started = start_client(app, std::move(data_directory));
        if (!started)
            report_startup_failure(app, logger, started.error());
    });
    if (!spawned) {
        logger.log("error", "shell", "startup task not started: " + spawned.error().message());
        report_startup_failure(app, logger, StartupFailure{platform::tasks::background_task_failed, {}});
    }
}

} // namespace quarn
