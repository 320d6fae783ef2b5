#pragma once

#include "shell/manifest.h"

namespace quarn {

// The identifier names the client's per-user directories and its
// single-instance registration on the session bus.
inline constexpr const char* application_identifier = "app.quarn.client";

// The constant description of the client handed to the window shell.
platform::shell::ApplicationManifest build_manifest();

} // namespace quarn
