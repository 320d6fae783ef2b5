#pragma once

#include "base/result.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace platform::shell {

enum class ArgumentType { String, Integer, Number, Boolean, Object, Array, Any };
enum class Presence { Required, Optional };

// One named argument of a command or operation. An optional argument may be
// absent or null.
struct ArgumentRule {
    std::string name;
    ArgumentType type;
    Presence presence = Presence::Required;
};

using ArgumentSchema = std::vector<ArgumentRule>;

// Checks the arguments of `command` against its schema, before anything runs.
// A text argument may hold no NUL character. The error names the argument.
// Arguments the schema does not list are ignored.
Result<void, std::string> validate_arguments(std::string_view command, const ArgumentSchema& schema,
                                             const nlohmann::json& args);

} // namespace platform::shell
