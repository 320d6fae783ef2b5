#pragma once

#include <optional>
#include <string>

namespace quarn {

// The PATH to give the local service: the login shell's search path merged
// in front of this program's own. Nothing when that would not change PATH.
// Never fails; takes at most about three seconds, however the shell behaves.
std::optional<std::string> sidecar_path();

} // namespace quarn
