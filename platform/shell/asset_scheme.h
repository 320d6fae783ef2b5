#pragma once

#include "shell/asset_table.h"

#include <memory>

typedef struct _WebKitWebContext WebKitWebContext;

namespace platform::shell {

// The application's own origin: pages at asset://localhost/<path> are served
// from the asset table, decoded, with the content type of their extension.
inline constexpr const char* asset_scheme = "asset";
inline constexpr const char* asset_origin = "asset://localhost";

// Registers the asset scheme on `context` (once per context).
void register_asset_scheme(WebKitWebContext* context, std::shared_ptr<const AssetTable> assets);

} // namespace platform::shell
