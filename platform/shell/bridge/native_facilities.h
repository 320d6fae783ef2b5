#pragma once

#include "base/result.h"
#include "shell/dialogs.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::shell::bridge_facilities {

// The desktop facilities behind the dialog.* and opener.* operations. Each
// blocks its calling thread (never the main thread) until it has an answer.
// The dialogs belong to the window of the page that asked.

Result<void> open_url(const std::string& url);
Result<void> reveal_item(const std::string& path);
Result<void> show_message(const std::string& title, const std::string& message, const DialogParent& parent);
// A path, or nothing when the user cancelled.
Result<std::optional<std::string>> choose_save_path(const std::string& proposed_name,
                                                    const DialogParent& parent);
// Paths, or nothing when the user cancelled.
Result<std::optional<std::vector<std::string>>>
choose_open_paths(const std::string& title, PickKind kind, PickCount count, const DialogParent& parent);

} // namespace platform::shell::bridge_facilities
