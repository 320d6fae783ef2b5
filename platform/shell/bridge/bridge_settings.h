#pragma once

#include "shell/bridge/command_table.h"
#include "shell/permissions.h"

#include <string>

namespace platform::shell {

// What the bridge's app.* operations answer.
struct ApplicationInfo {
    std::string name;
    std::string version;
    std::string identifier;
};

enum class LinkInterception { Off, On };

struct BridgeSettings {
    // The page reaches the bridge as window[global_name].invoke(name, args).
    std::string global_name;
    ApplicationInfo application;
    PagePermissionTable permissions;
    CommandTable commands;
    // Pages under this URL scheme are the application's own assets.
    std::string own_asset_scheme;
    // Whether the link rule is installed into every page.
    LinkInterception links = LinkInterception::On;
};

} // namespace platform::shell
