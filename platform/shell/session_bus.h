#pragma once

#include "base/gobject_ptr.h"
#include "base/result.h"

#include <gio/gio.h>

namespace platform::shell {

// A private connection to the user's session bus. Only an address the session
// announces is used (DBUS_SESSION_BUS_ADDRESS, else the socket "bus" in
// XDG_RUNTIME_DIR): GLib would otherwise start a throw-away bus daemon of its
// own through X11 autolaunch, which outlives the program and connects it to
// nobody. No such address, or a failed connection, is an error.
Result<GObjectPtr<GDBusConnection>> connect_session_bus();

using GDBusNodeInfoPtr = GOwnedPtr<GDBusNodeInfo, g_dbus_node_info_unref>;

// The text of a GDBus error without the remote error name GDBus puts in
// front of it.
Error bus_error(const GError* error);

} // namespace platform::shell
