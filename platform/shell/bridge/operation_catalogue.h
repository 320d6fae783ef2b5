#pragma once

#include "shell/bridge/argument_schema.h"

#include <span>
#include <string_view>

namespace platform::shell {

// The shell's built-in operations are named "facility.operation".
enum class Operation {
    AppName,
    AppVersion,
    AppIdentifier,
    AppShellVersion,
    EventListen,
    EventUnlisten,
    EventEmit,
    EventEmitTo,
    DialogMessage,
    DialogOpen,
    DialogSave,
    OpenerOpenUrl,
    OpenerRevealItem,
    // Known to the shell and subject to the permission table, but without an
    // implementation here: a granted call is answered "not supported".
    NotSupported,
};

// Which argument of an operation its facility's scope is applied to.
enum class ScopedArgument { None, OpenerUrl };

struct OperationInfo {
    std::string_view name;
    Operation operation;
    ArgumentSchema arguments;
    ScopedArgument scoped = ScopedArgument::None;
};

// Every operation the shell knows, by name. A name outside it is unknown.
std::span<const OperationInfo> operation_catalogue();
const OperationInfo* find_operation(std::string_view name);

// The facility of "facility.operation".
std::string_view facility_of(std::string_view operation_name);

} // namespace platform::shell
