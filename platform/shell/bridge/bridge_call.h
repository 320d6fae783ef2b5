#pragma once

#include "base/result.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::shell {

// The largest call a page may send, in bytes of its JSON text.
inline constexpr std::size_t kMaxBridgeMessageBytes = 16 * 1024 * 1024;
// Deeper JSON is refused before it is parsed, so that no later step that
// walks it recursively can run out of stack.
inline constexpr int kMaxBridgeNesting = 128;

// One call from a page: an operation name and its named arguments.
struct BridgeCall {
    std::string name;
    nlohmann::json args; // always an object
};

// Decodes the JSON text {"name": "...", "args": {...}} of a call. Missing or
// null arguments count as none. The error is the text the page's promise is
// rejected with.
Result<BridgeCall, std::string> decode_bridge_call(std::string_view text);

// The message for a call over kMaxBridgeMessageBytes.
std::string oversized_message_text();

} // namespace platform::shell
