#pragma once

#include "base/result.h"
#include "base/socket_address.h"
#include "process/spawn.h"

#include <filesystem>
#include <optional>
#include <string>

namespace quarn {

// Starts the local service `quarn` from the client's own directory, bound to
// `address`, with `search_path` as its PATH when there is one. The failure is
// the message for the user.
platform::Result<platform::process::SpawnedProcess, std::string>
start_service(const platform::SocketAddress& address, const std::optional<std::string>& search_path);

// The same with the program given.
platform::Result<platform::process::SpawnedProcess, std::string>
start_service_at(const std::filesystem::path& program, const platform::SocketAddress& address,
                 const std::optional<std::string>& search_path);

} // namespace quarn
