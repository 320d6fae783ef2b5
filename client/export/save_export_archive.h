#pragma once

#include "base/result.h"
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quarn {

// Asks the user where to save a file, proposing `proposed_name`: the chosen
// path, nothing when the user cancelled, or the error of turning the answer
// into a path.
using SavePathChooser =
    std::function<platform::Result<std::optional<std::filesystem::path>>(const std::string& proposed_name)>;

// The page's command to save an export of the local service. Checks that
// `url` is a local export address, asks where to save it (proposing
// `file_name`), downloads it and writes it there. The answer for the page is
// the saved path as text (invalid UTF-8 shown as U+FFFD), or null when the
// user cancelled; a failure is the message the page receives. A failed save
// leaves any existing file at the chosen path as it was. Blocks its thread
// until done, so it runs on a worker, never on the main thread; several calls
// may run at once on different threads, each with its own dialog.
// `staging_directory` holds a download whose chosen file is writable but
// sits in a directory where no new file may be created (none: such a save
// fails).
platform::Result<nlohmann::json, std::string>
save_export_archive(const std::string& url, const std::string& file_name,
                    const SavePathChooser& choose_save_path,
                    const std::filesystem::path& staging_directory = {});

} // namespace quarn
