#include "shell/bridge/argument_schema.h"

namespace platform::shell {

namespace {

bool has_type(const nlohmann::json& value, ArgumentType type) {
    switch (type) {
    case ArgumentType::String:
        return value.is_string();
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
    case ArgumentType::Any:
        break;
    }
    return "a value";
}

} // namespace

Result<void, std::string> validate_arguments(std::string_view command, const ArgumentSchema& schema,
                                             const nlohmann::json& args) {
    for (const auto& spec : schema) {
        const auto value = args.find(spec.name);
        const bool absent = value == args.end() || value->is_null();
        if (absent) {
            if (spec.presence == Presence::Required)
                return fail("Command " + std::string(command) + ": missing argument `" + spec.name + "`");
            continue;
        }
        if (!has_type(*value, spec.type))
            return fail("Command " + std::string(command) + ": argument `" + spec.name + "` must be " +
                        type_name(spec.type));
    }
    return {};
}

} // namespace platform::shell
