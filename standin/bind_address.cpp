/*
 * Loads the application configuration from the environment and returns only its bind address, or
 * the configuration error's message.
 */
#include "bind_address.h"

#include "config/app_config.h"

namespace standin {

platform::Result<platform::SocketAddress> configured_bind_address() {
    auto config = quarn::config::AppConfig::from_env();
    if (!config)
        return platform::fail(platform::Error(config.error().message()));
    return config->bind_addr;
}

} // namespace standin
