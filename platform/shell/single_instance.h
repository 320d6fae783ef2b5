#pragma once

#include "base/result.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::shell {

// What another copy of the application sent when it was launched.
struct HandOver {
    std::vector<std::string> arguments;
    std::string working_directory;
    // A startup-notification or activation token the desktop gave that copy,
    // to be used when raising a window so that focus-stealing prevention lets
    // it come to the front.
    std::optional<std::string> activation_token;
};

enum class InstanceRole {
    Primary,     // this copy owns the session-wide name
    HandedOver,  // another copy runs; this one passed its launch on and must exit 0
    Independent, // no session bus: this copy runs on its own
};

// Called on the main thread of the primary copy for each later launch.
using HandOverCallback = std::function<void(const HandOver&)>;

// Where the guard of an application lives on the bus: "app.example.viewer"
// owns "app.example.viewer.SingleInstance" and serves the interface of that
// name at "/app/example/viewer/SingleInstance".
struct InstanceBusNames {
    std::string bus_name;
    std::string object_path;
    std::string interface_name;
};

// Fails when `identifier` is not a dotted name that D-Bus accepts.
Result<InstanceBusNames> instance_bus_names(std::string_view identifier);

// Claims the session-bus name derived from `identifier`. The primary copy
// answers later launches on a bus thread of its own and passes each one to
// `on_hand_over` through the main loop. A later copy sends its arguments,
// working directory and activation token to the primary. Without a reachable
// session bus the copy is Independent, and says so in one line on standard
// error. A failure (the name is owned but the hand-over call to its owner
// failed, or `identifier` is unusable) is an error.
Result<InstanceRole> claim_single_instance(std::string_view identifier, HandOverCallback on_hand_over);

} // namespace platform::shell
