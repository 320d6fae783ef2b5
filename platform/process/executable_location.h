#pragma once

#include "base/result.h"

#include <filesystem>
#include <string_view>

namespace platform::process {

// The file `name` in the directory of this program's own executable (its
// canonical path, taken once when the program started). Whether that file
// exists is not checked: a missing one shows when it is started.
Result<std::filesystem::path> locate_beside_self(std::string_view name);

} // namespace platform::process
