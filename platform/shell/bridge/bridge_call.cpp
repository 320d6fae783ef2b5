#include "shell/bridge/bridge_call.h"

namespace platform::shell {

namespace {

// The deepest nesting of arrays and objects in a JSON text, counted without
// parsing it; brackets inside strings do not count.
int nesting_depth(std::string_view text) {
    int depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

} // namespace

std::string oversized_message_text() {
    return "Bridge message is larger than 16 MiB";
}

Result<BridgeCall, std::string> decode_bridge_call(std::string_view text) {
    if (text.size() > kMaxBridgeMessageBytes)
        return fail(oversized_message_text());
    if (nesting_depth(text) > kMaxBridgeNesting)
        return fail("Bridge message nests deeper than " + std::to_string(kMaxBridgeNesting) + " levels");

    auto message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (message.is_discarded())
        return fail(std::string("Bridge message is not valid JSON"));
    // No name holds a NUL, and a refusal naming one would reach the page cut
    // short at it.
    if (!message.is_object() || !message.contains("name") || !message["name"].is_string() ||
        message["name"].get_ref<const std::string&>().empty() ||
        message["name"].get_ref<const std::string&>().find('\0') != std::string::npos)
        return fail(std::string("Bridge message names no command"));

    BridgeCall call{message["name"].get<std::string>(), nlohmann::json::object()};
    if (auto args = message.find("args"); args != message.end() && !args->is_null()) {
        if (!args->is_object())
            return fail("Command " + call.name + " takes its arguments as an object");
        call.args = std::move(*args);
    }
    return call;
}

} // namespace platform::shell
