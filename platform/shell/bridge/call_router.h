#pragma once

#include "shell/bridge/access_policy.h"
#include "shell/bridge/bridge_call.h"
#include "shell/bridge/command_table.h"
#include "shell/bridge/operation_catalogue.h"
#include "shell/permissions.h"

#include <string>
#include <string_view>

namespace platform::shell {

// Where one decoded call goes: to a command of the application's own, to a
// built-in operation, or back to the page as a refusal.
struct Route {
    enum class Kind { OwnCommand, Operation, Refused };
    Kind kind = Kind::Refused;
    const Command* command = nullptr;         // Kind::OwnCommand
    const OperationInfo* operation = nullptr; // Kind::Operation
    std::string refusal;                      // Kind::Refused
};

struct RoutingRules {
    const CommandTable& commands;
    const PagePermissionTable& permissions;
    std::string_view own_asset_scheme;
};

// The application's own commands first, subject to their own grants; then
// the shell's operations, subject to the permission table and the
// facility's scope. Arguments are checked before anything is chosen to run.
Route route_call(const BridgeCall& call, const Caller& caller, const RoutingRules& rules);

} // namespace platform::shell
