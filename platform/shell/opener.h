#pragma once

#include "base/result.h"

#include <filesystem>
#include <string_view>

namespace platform::shell {

// Opens `url` with the desktop's default application for its scheme (or, for
// a file URL, for the file's type). The error carries the desktop's own text,
// for example when no application handles the scheme.
Result<void> open_url(std::string_view url);

// Shows `item` selected in the desktop's file manager; where no file manager
// answers on the session bus, opens the folder that contains it instead, and
// fails when that is not an existing folder.
Result<void> reveal_item(const std::filesystem::path& item);

} // namespace platform::shell
