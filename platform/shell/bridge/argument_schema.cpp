/*
 * Checks a call's JSON arguments against a list of rules. validate_arguments walks the rules in
 * order, tests presence, then type through has_type, then text content, and stops at the first
 * failure with a message worded by type_name.
 */
#include "shell/bridge/argument_schema.h"

namespace platform::shell {

namespace {

bool has_type(const nlohmann::json& value, ArgumentType type) {
    switch (type) {
    case ArgumentType::String:
        return value.is_string();
    // True for signed and unsigned values, but 2.0 written with its fraction parses as floating
    // point and is refused.
    case ArgumentType::Integer:
        // JSON.stringify writes whole numbers without a fraction.
        return value.is_number_integer();
    case ArgumentType::Number:
        return value.is_number();
    case ArgumentType::Boolean:
        return value.is_boolean();
    case ArgumentType::Object:
        return value.is_object();
    case ArgumentType::Array:
        return value.is_array();
    case ArgumentType::Any:
        return true;
    }
    return false;
}

const char* type_name(ArgumentType type) {
    switch (type) {
    case ArgumentType::String:
        return "a string";
    case ArgumentType::Integer:
        return "an integer";
    case ArgumentType::Number:
        return "a number";
    case ArgumentType::Boolean:
        return "a boolean";
    case ArgumentType::Object:
        return "an object";
    case ArgumentType::Array:
        return "an array";
    // Any accepts every value in has_type, so no type error is worded for it.
    case ArgumentType::Any:
        break;
    }
    return "a value";
}

} // namespace

Result<void, std::string> validate_arguments(std::string_view command, const ArgumentSchema& schema,
                                             const nlohmann::json& args) {
    for (const auto& argument : schema) {
        const auto value = args.find(argument.name);
        // Null counts as absent, so a required argument given as null is reported as missing, even
        // when its type is Any.
        const bool absent = value == args.end() || value->is_null();
        if (absent) {
            if (argument.presence == Presence::Required)
                return fail("Command " + std::string(command) + ": missing argument `" + argument.name + "`");
            continue;
        }
        // The type check has to come before the NUL check, because get_ref throws when the value
        // is not a string.
        if (!has_type(*value, argument.type))
            return fail("Command " + std::string(command) + ": argument `" + argument.name + "` must be " +
                        type_name(argument.type));
        // Text arguments end up in C strings, which would cut them short.
        if (argument.type == ArgumentType::String &&
            value->get_ref<const std::string&>().find('\0') != std::string::npos)
            return fail("Command " + std::string(command) + ": argument `" + argument.name +
                        "` holds a NUL character");
    }
    return {};
}

} // namespace platform::shell
