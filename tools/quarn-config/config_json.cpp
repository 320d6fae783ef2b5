#include "config_json.h"

#include "base/utf8.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

Json text(const std::string& value) {
    return platform::decode_utf8_lossy(value);
}

Json path(const std::filesystem::path& value) {
    return platform::decode_utf8_lossy(value.native());
}

template <typename T, typename F> Json optional(const std::optional<T>& value, F convert) {
    return value ? convert(*value) : Json(nullptr);
}

Json secret(const std::optional<std::string>& value) {
    return value ? Json("<redacted>") : Json(nullptr);
}

} // namespace

std::string config_json(const quarn::config::AppConfig& config) {
    Json origins = Json::array();
    for (const auto& origin : config.cors_origins)
        origins.push_back(text(origin));
    const Json object = {
        {"workdir", path(config.workdir)},
        {"data_root", path(config.data_root)},
        {"database_path", path(config.database_path)},
        {"bind_addr", config.bind_addr.text()},
        {"ui_root", optional(config.ui_root, path)},
        {"secret_key", secret(config.secret_key)},
        {"chrome_path", optional(config.chrome_path, path)},
        {"chrome_headless", config.chrome_headless},
        {"cors_origins", origins},
        {"log_level", std::string(quarn::config::log_level_name(config.log_level))},
        {"agent_reasoning_mode",
         std::string(quarn::config::agent_reasoning_mode_name(config.agent_reasoning_mode))},
        {"cdn_base_url", text(config.cdn_base_url)},
        {"platform_url", optional(config.platform_url, text)},
        {"platform_token", secret(config.platform_token)},
        {"logs_dir", path(config.logs_dir())},
    };
    return object.dump(2);
}
