/*
 * Connects to the session bus address that the environment announces and turns GDBus errors into
 * the shell's own. The address is settled first, and without one no connection is tried. Each
 * successful call gives the caller a new connection to own.
 */
#include "shell/session_bus.h"

#include <optional>
#include <string>
#include <sys/stat.h>

namespace platform::shell {

namespace {

std::optional<std::string> announced_session_bus_address() {
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return std::string(address);
    const char* runtime_dir = g_getenv("XDG_RUNTIME_DIR");
    if (!runtime_dir || !*runtime_dir)
        return std::nullopt;
    const std::string socket = std::string(runtime_dir) + "/bus";
    struct stat info {};
    if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return std::nullopt;
    // Escaping keeps a ',' or ';' in the directory name from being read as D-Bus address syntax.
    GMallocPtr<gchar> escaped(g_dbus_address_escape_value(socket.c_str()));
    return "unix:path=" + std::string(escaped.get());
}

} // namespace

Result<GObjectPtr<GDBusConnection>> connect_session_bus() {
    const auto address = announced_session_bus_address();
    if (!address)
        return fail(Error("no session bus address is set"));
    GError* raw_error = nullptr;
    // The message-bus flag makes GDBus send the Hello call that a bus requires before it routes
    // messages.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw_error);
    GErrorPtr error(raw_error);
    if (!connection)
        return fail(bus_error(error.get()));
    return adopt_gobject(connection);
}

Error bus_error(const GError* error) {
    if (!error)
        return Error("unknown D-Bus failure");
    // Stripping edits the message in place, so it needs a copy of the const error.
    GErrorPtr copy(g_error_copy(error));
    g_dbus_error_strip_remote_error(copy.get());
    return Error(copy->message);
}

} // namespace platform::shell
