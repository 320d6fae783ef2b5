#pragma once

#include "base/result.h"
#include "shell/bridge/argument_schema.h"
#include "shell/dialog_parent.h"
#include "shell/permissions.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform::shell {

// What a command learns about its caller.
struct CommandContext {
    std::string window_label;
    // The calling document's URL, empty when it could not be established.
    std::string page_url;
    // The calling page's window, for the dialogs the command shows.
    DialogParent dialog_parent;
};

// A JSON answer, or the text the page's promise is rejected with.
using CommandAnswer = Result<nlohmann::json, std::string>;

// A command of the application's own, callable by the pages that one of
// `callers` lets in (judged as the permission table's grants are; with none,
// by no page): the bridge checks its arguments against `arguments` and then
// runs `handler` on a worker thread of its own, so a handler may block (on a
// dialog, a download).
struct Command {
    std::vector<PermissionGrant> callers;
    ArgumentSchema arguments;
    std::function<CommandAnswer(const nlohmann::json& args, const CommandContext& context)> handler;
};

using CommandTable = std::map<std::string, Command, std::less<>>;

} // namespace platform::shell
