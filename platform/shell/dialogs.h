#pragma once

#include "base/result.h"

#include <filesystem>
#include <optional>
#include <string>

namespace platform::shell {

// Dialogs that any thread may ask for. The main thread shows them while its
// loop keeps running; the caller waits for the answer (on the main thread
// itself, in a nested loop). Several may be open at once.

// An information box with one confirming button. Returns once it has been
// dismissed. Without a display the message goes to standard error instead.
void show_message(std::string title, std::string body);

// The desktop's save-file dialog with `proposed_name` filled in and nothing
// else set. Answers the chosen path, or nothing when the user cancelled or
// closed the dialog; an error when the choice is no local path or there is
// no display to ask on.
Result<std::optional<std::filesystem::path>> choose_save_path(std::string proposed_name);

} // namespace platform::shell
