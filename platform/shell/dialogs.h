#pragma once

#include "base/result.h"
#include "shell/dialog_parent.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::shell {

// Dialogs that any thread may ask for. The main thread shows them while its
// loop keeps running; the caller waits for the answer (on the main thread
// itself, in a nested loop). Several may be open at once. A dialog with a
// parent is transient and modal for the parent's window; when that window
// closes first, or is already closed when the dialog is asked for, the
// dialog ends as cancelled.

// An information box with one confirming button. Returns once it has been
// dismissed. Without a display the message goes to standard error instead.
void show_message(std::string title, std::string body, const DialogParent& parent = {});

// The desktop's save-file dialog with `proposed_name` filled in. Choosing an
// existing file asks first whether to replace it; declining goes back to the
// dialog. Answers the chosen path, or nothing when the user cancelled or
// closed the dialog; an error when the choice is no local path or there is
// no display to ask on.
Result<std::optional<std::filesystem::path>> choose_save_path(std::string proposed_name,
                                                              const DialogParent& parent = {});

// The desktop's open dialog, for one item or many, files or directories.
// Answers the chosen local paths (others are left out), or nothing when the
// user cancelled; an error when there is no display to ask on.
enum class PickKind { File, Directory };
enum class PickCount { One, Many };
Result<std::optional<std::vector<std::filesystem::path>>>
choose_open_paths(std::string title, PickKind kind, PickCount count, const DialogParent& parent = {});

} // namespace platform::shell
