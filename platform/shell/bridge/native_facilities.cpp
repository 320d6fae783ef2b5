/*
 * Adapts the shell's dialog and opener functions to what the bridge can send as JSON: paths become
 * text, while errors and cancellations keep their separate meanings.
 */
#include "shell/bridge/native_facilities.h"

#include "base/utf8.h"
#include "shell/opener.h"

namespace platform::shell::bridge_facilities {

namespace {

// Linux paths are bytes and need not be UTF-8, but JSON text must be. The lossy decoding always
// gives a sendable string, though for such a path it no longer names the same file.
std::string path_text(const std::filesystem::path& path) {
    return decode_utf8_lossy(path.native());
}

} // namespace

Result<void> open_url(const std::string& url) {
    return shell::open_url(url);
}

Result<void> reveal_item(const std::string& path) {
    return shell::reveal_item(path);
}

Result<void> show_message(const std::string& title, const std::string& message, const DialogParent& parent) {
    // The dialog yields no result here, so this function reports success once it returns.
    shell::show_message(title, message, parent);
    return {};
}

Result<std::optional<std::string>> choose_save_path(const std::string& proposed_name,
                                                    const DialogParent& parent) {
    auto chosen = shell::choose_save_path(proposed_name, parent);
    if (!chosen)
        return fail(chosen.error());
    // An empty optional inside a successful result means cancelled; the failure case has already
    // returned.
    if (!*chosen)
        return std::optional<std::string>();
    return std::optional<std::string>(path_text(**chosen));
}

Result<std::optional<std::vector<std::string>>>
choose_open_paths(const std::string& title, PickKind kind, PickCount count, const DialogParent& parent) {
    auto chosen = shell::choose_open_paths(title, kind, count, parent);
    if (!chosen)
        return fail(chosen.error());
    if (!*chosen)
        return std::optional<std::vector<std::string>>();
    std::vector<std::string> paths;
    for (const auto& path : **chosen)
        paths.push_back(path_text(path));
    return std::optional<std::vector<std::string>>(std::move(paths));
}

} // namespace platform::shell::bridge_facilities
