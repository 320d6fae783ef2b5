/*
 * Hands URLs and files to the desktop. A reveal first asks the file manager over the session bus
 * and, on any failure there, opens the parent folder through the same launch path as a plain URL.
 * Errors from the desktop are copied into the returned result.
 */
#include "shell/opener.h"

#include "base/gobject_ptr.h"
#include "shell/session_bus.h"

#include <gio/gio.h>

#include <string>
#include <sys/stat.h>

namespace platform::shell {

namespace {

Result<void> show_in_file_manager(const std::string& uri) {
    auto connection = connect_session_bus();
    if (!connection)
        return fail(connection.take_error());
    const char* uris[] = {uri.c_str(), nullptr};
    GError* raw_error = nullptr;
    // "^as" reads uris up to its null terminator. The call blocks, with GDBus's default timeout
    // (-1).
    GVariantPtr reply(g_dbus_connection_call_sync(
        connection->get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), G_VARIANT_TYPE("()"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw_error));
    GErrorPtr error(raw_error);
    if (!reply)
        return fail(bus_error(error.get()));
    return {};
}

} // namespace

Result<void> open_url(std::string_view url) {
    const std::string text(url);
    // c_str() would end at an embedded NUL, so a shorter address than the caller passed would be
    // launched.
    if (text.find('\0') != std::string::npos)
        return fail(Error("the address contains a NUL character"));
    GMallocPtr<char> scheme(g_uri_parse_scheme(text.c_str()));
    if (!scheme)
        return fail(Error("not an absolute URL: " + text));
    GError* raw_error = nullptr;
    const gboolean launched = g_app_info_launch_default_for_uri(text.c_str(), nullptr, &raw_error);
    GErrorPtr error(raw_error);
    if (!launched)
        return fail(Error(error ? error->message : "no application could open " + text));
    return {};
}

Result<void> reveal_item(const std::filesystem::path& item) {
    std::error_code failure;
    const auto absolute = std::filesystem::absolute(item, failure);
    if (failure)
        return fail(Error(item.string() + ": " + failure.message()));
    auto file = adopt_gobject(g_file_new_for_path(absolute.c_str()));
    GMallocPtr<char> uri(g_file_get_uri(file.get()));
    // A bus failure is dropped here, because the fallback below reports its own error.
    if (show_in_file_manager(uri.get()))
        return {};
    // Without a file manager, open the folder that holds the item, and only
    // a folder: the lexical parent of "a.jar/b" is the archive itself, which
    // its default application would run.
    auto folder = adopt_gobject(g_file_get_parent(file.get()));
    // The root directory has no parent, so revealing "/" ends here.
    if (!folder)
        return fail(Error(absolute.string() + ": has no parent folder to show"));
    GMallocPtr<char> folder_path(g_file_get_path(folder.get()));
    struct stat status {};
    // stat() follows symbolic links, so a link to a directory counts as a folder.
    if (!folder_path || stat(folder_path.get(), &status) != 0 || !S_ISDIR(status.st_mode))
        return fail(Error(absolute.parent_path().string() + ": not a folder that can be shown"));
    GMallocPtr<char> folder_uri(g_file_get_uri(folder.get()));
    return open_url(folder_uri.get());
}

} // namespace platform::shell
