/*
 * Starts the local service as a child process. start_service finds the program beside the client's
 * own, and start_service_at sets its environment and spawns it; a failure in either becomes a
 * message that ends with the underlying error's text.
 */
#include "runtime/service_launcher.h"

#include "process/executable_location.h"

namespace quarn {

using platform::process::SpawnedProcess;

platform::Result<SpawnedProcess, std::string> start_service(const platform::SocketAddress& address,
                                                            const std::optional<std::string>& search_path) {
    auto program = platform::process::locate_beside_self("quarn");
    if (!program)
        return platform::fail("找不到本地服务：" + program.error().message());
    return start_service_at(*program, address, search_path);
}

platform::Result<SpawnedProcess, std::string>
start_service_at(const std::filesystem::path& program, const platform::SocketAddress& address,
                 const std::optional<std::string>& search_path) {
    platform::process::SpawnOptions options;
    options.program = program;
    options.env.emplace_back("QUARN_BIND", address.text());
    // No value means that PATH stays as inherited, which is also what an empty result of
    // merge_search_path stands for.
    if (search_path)
        options.env.emplace_back("PATH", *search_path);
    auto started = platform::process::spawn(options);
    if (!started)
        return platform::fail("无法启动本地服务：" + started.error().message());
    return std::move(*started);
}

} // namespace quarn
