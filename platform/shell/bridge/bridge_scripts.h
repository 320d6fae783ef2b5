#pragma once

#include <string>
#include <string_view>

namespace platform::shell {

// The script world the bridge's own scripts run in. Page scripts cannot see
// it, nor the message handler registered in it.
inline constexpr const char* kBridgeWorld = "shell-bridge";
// The message handler of that world.
inline constexpr const char* kBridgeHandler = "shellBridge";
// DOM events on the top document between the page's world and the bridge's.
inline constexpr const char* kCallEvent = "__shell-bridge-call";
inline constexpr const char* kReplyEvent = "__shell-bridge-reply";
inline constexpr const char* kDeliveryEvent = "__shell-bridge-event";

// The page-world entry point: `window[global_name].invoke(name, args)`.
std::string entry_point_script(std::string_view global_name);

// The bridge-world side: takes calls from the entry point, posts them with
// the document's own URL to the native handler, hands the answers back.
std::string bridge_world_script();

// The link rule, in the bridge world: a click meant for a new window on an
// http, https, mailto or tel link goes to opener.open_url instead.
std::string link_rule_script();

// The body of the function that delivers one event to the page's listeners;
// its argument `text` is the JSON of the delivery.
std::string_view event_delivery_body();

} // namespace platform::shell
