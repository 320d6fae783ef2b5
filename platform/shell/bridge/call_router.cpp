/*
 * Turns a decoded call into a route by a chain of checks, and runs nothing itself. The first check
 * that fails decides the text the page is given.
 */
#include "shell/bridge/call_router.h"

namespace platform::shell {

namespace {

Route refuse(std::string message) {
    return {Route::Kind::Refused, nullptr, nullptr, std::move(message)};
}

} // namespace

Route route_call(const BridgeCall& call, const Caller& caller, const RoutingRules& rules) {
    // A command of the application hides a built-in operation of the same name, and a refusal here
    // is final: the call does not fall through to the catalogue.
    if (const auto command = rules.commands.find(call.name); command != rules.commands.end()) {
        if (decide_grants(command->second.callers, caller, rules.own_asset_scheme) != Access::Allowed)
            return refuse("Command " + call.name + " not allowed by ACL");
        if (auto valid = validate_arguments(call.name, command->second.arguments, call.args); !valid)
            return refuse(valid.error());
        // The route points into the caller's table, so that entry must outlive the route.
        return {Route::Kind::OwnCommand, &command->second, nullptr, {}};
    }

    const OperationInfo* operation = find_operation(call.name);
    if (!operation)
        return refuse("Command " + call.name + " not found");
    // Asked before the support check, so a page without a grant gets the ACL text even for an
    // operation this platform lacks.
    if (decide_access(rules.permissions, call.name, caller, rules.own_asset_scheme) != Access::Allowed)
        return refuse("Command " + call.name + " not allowed by ACL");
    if (operation->operation == Operation::NotSupported)
        return refuse("Command " + call.name + " is not supported on this platform");
    if (auto valid = validate_arguments(call.name, operation->arguments, call.args); !valid)
        return refuse(valid.error());

    if (operation->scoped == ScopedArgument::OpenerUrl) {
        // Reading `url` this way needs an existing string, which the validation just above has
        // established.
        const auto& url = call.args["url"].get_ref<const std::string&>();
        const auto scope = rules.permissions.scopes.find(std::string(facility_of(call.name)));
        // A facility without a scope in the table may open nothing.
        if (scope == rules.permissions.scopes.end() || !scope_allows(scope->second, url))
            return refuse("Not allowed to open url " + url);
    }
    return {Route::Kind::Operation, nullptr, operation, {}};
}

} // namespace platform::shell
