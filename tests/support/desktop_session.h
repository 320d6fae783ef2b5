#pragma once

#include "temp_dir.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace quarn_test {

enum class DisplayServer {
    // An X server: DISPLAY set, GDK_BACKEND=x11, no WAYLAND_DISPLAY.
    Xvfb,
    // A headless Wayland compositor without input devices: WAYLAND_DISPLAY
    // set, no DISPLAY, GDK_BACKEND unset so that GTK chooses as on a desktop.
    Weston,
};

// A private desktop session for one test: a display server, a session bus of
// its own, and a fresh HOME with XDG directories. The constructor points this
// process's environment at them (HOME, XDG_*, DBUS_SESSION_BUS_ADDRESS,
// NO_AT_BRIDGE=1 and the display's variables), so in-process GTK code and
// every child started afterwards use them. The destructor ends the display
// server and the bus it started, by their PIDs.
class DesktopSession {
  public:
    explicit DesktopSession(DisplayServer server = DisplayServer::Xvfb);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Why the display server could not start, for the compositor, which a
    // machine may lack; an X server that cannot start throws instead.
    const std::optional<std::string>& unavailable() const { return m_unavailable; }
    // ":N" for X, the socket's name in runtime_dir() for Wayland.
    const std::string& display() const { return m_display; }
    const std::string& bus_address() const { return m_bus_address; }
    const std::filesystem::path& home() const { return m_home.path(); }
    std::filesystem::path config_home() const { return home() / ".config"; }
    std::filesystem::path data_home() const { return home() / ".local/share"; }
    std::filesystem::path cache_home() const { return home() / ".cache"; }
    std::filesystem::path runtime_dir() const { return home() / "runtime"; }

    // Registers a fake default application for http, https, mailto and tel
    // links: it appends each URL it is asked to open, one per line, to
    // opened_urls_file().
    void install_fake_browser();
    std::filesystem::path opened_urls_file() const { return home() / "opened-urls.txt"; }

  private:
    void start_weston();

    TempDir m_home;
    pid_t m_display_server = -1;
    pid_t m_bus = -1;
    std::optional<std::string> m_unavailable;
    std::string m_display;
    std::string m_bus_address;
};

} // namespace quarn_test
