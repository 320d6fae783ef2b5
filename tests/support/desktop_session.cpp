/*
 * Builds an isolated desktop by creating a home directory tree, pointing the environment at it,
 * and starting a display server followed by a session bus. Xvfb and the bus report readiness by
 * writing a line to a pipe on descriptor 3, while weston is polled until its socket accepts a
 * connection. The order matters because each helper inherits the environment set before it starts.
 * A missing compositor is recorded in m_unavailable and ends the set-up early, while a missing X
 * server or bus throws.
 */
#include "desktop_session.h"

#include "deadline.h"
#include "file_text.h"
#include "tied_fork.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quarn_test {

namespace {

// Starts a helper program with its standard streams on /dev/null and
// `report_fd` (when not -1) on `report`. The helper dies with the test process.
pid_t start_helper(const std::vector<std::string>& argv, int report_fd = -1, int report = -1) {
    const pid_t pid = fork_tied_to_test();
    if (pid == 0) {
        // The copy made by dup2 stays open across exec, even though the pipe's own descriptors are
        // marked close-on-exec.
        if (report_fd >= 0)
            dup2(report, report_fd);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // start_weston relies on this status to recognise a program that is not installed.
        _exit(127);
    }
    return pid;
}

// Starts a helper program whose first line on `report_fd` (in the child) is
// returned.
pid_t start_reporting(const std::vector<std::string>& argv, int report_fd, std::string& first_line) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = start_helper(argv, report_fd, fds[1]);
    // The test must drop its own write end, or the read below would never see the end of the
    // stream when the helper dies without reporting.
    close(fds[1]);
    std::string line;
    char c;
    while (true) {
        // Blocks until the helper has written a full line or closed the pipe; a signal that
        // interrupts the read is no reason to stop.
        const ssize_t n = read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        line += c;
    }
    close(fds[0]);
    // Nothing was reported, for example because exec failed. The child is killed in case it still
    // runs, and reaped before the throw.
    if (line.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        throw std::runtime_error("could not start " + argv[0]);
    }
    first_line = line;
    return pid;
}

bool accepts_connections(const std::filesystem::path& socket_path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket_path.string();
    // The path needs room for a terminating zero, which the zeroed structure supplies. With the
    // 108 bytes Linux gives sun_path, 107 characters fit.
    if (path.size() >= sizeof(address.sun_path))
        return false;
    path.copy(address.sun_path, path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A socket file can exist before anyone listens on it, so only a successful connect counts as
    // ready.
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return connected;
}

void stop(pid_t pid) {
    // To kill, 0 means the caller's process group and -1 every process it may signal, so a helper
    // that was not started must be left out here.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

} // namespace

DesktopSession::DesktopSession(DisplayServer server) {
    for (const auto& dir : {config_home(), data_home(), cache_home(), runtime_dir()})
        std::filesystem::create_directories(dir);
    // The runtime directory is meant for its owner alone, so access for group and others is
    // removed.
    std::filesystem::permissions(runtime_dir(), std::filesystem::perms::owner_all);
    setenv("HOME", home().c_str(), 1);
    setenv("XDG_CONFIG_HOME", config_home().c_str(), 1);
    setenv("XDG_DATA_HOME", data_home().c_str(), 1);
    setenv("XDG_CACHE_HOME", cache_home().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime_dir().c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);

    if (server == DisplayServer::Xvfb) {
        std::string number;
        // With -displayfd the server picks a free display number itself and writes it once it is
        // ready, so parallel tests do not compete for one. A reported "5" becomes the display
        // ":5".
        m_display_server = start_reporting(
            {"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, 3, number);
        m_display = ":" + number;
        setenv("DISPLAY", m_display.c_str(), 1);
        setenv("GDK_BACKEND", "x11", 1);
        unsetenv("WAYLAND_DISPLAY");
    } else {
        start_weston();
        // No bus is started without a compositor; m_bus stays -1, which stop ignores.
        if (m_unavailable)
            return;
        unsetenv("DISPLAY");
        unsetenv("GDK_BACKEND");
        setenv("WAYLAND_DISPLAY", m_display.c_str(), 1);
    }
    // The bus prints its address on descriptor 3, and the children started later find it through
    // the variable set below.
    m_bus = start_reporting({"dbus-daemon", "--session", "--nofork", "--print-address=3"}, 3, m_bus_address);
    setenv("DBUS_SESSION_BUS_ADDRESS", m_bus_address.c_str(), 1);
}

void DesktopSession::start_weston() {
    // The socket lives in this session's own runtime directory, so the name
    // cannot clash with another test's compositor.
    m_display = "wayland-0";
    m_display_server =
        start_helper({"weston", "--backend=headless-backend.so", "--use-pixman", "--no-config",
                      "--idle-time=0", "--socket=" + m_display, "--log=" + (home() / "weston.log").string()});
    const auto socket = runtime_dir() / m_display;
    int raw = 0;
    bool exited = false;
    wait_until([&] {
        // This call also reaps the process. The poll ends as soon as it succeeds, so a PID that is
        // already reaped is not waited for again.
        exited = waitpid(m_display_server, &raw, WNOHANG) == m_display_server;
        return exited || accepts_connections(socket);
    });
    // The wait may have ended by its limit, so the socket is tried once more before giving up.
    if (!exited && accepts_connections(socket))
        return;
    if (exited) {
        // Already reaped, so the destructor must not signal this PID.
        m_display_server = -1;
        m_unavailable = WIFEXITED(raw) && WEXITSTATUS(raw) == 127
                            ? "weston is not installed"
                            : "weston ended at start-up: " + read_file(home() / "weston.log");
    } else {
        stop(m_display_server);
        m_display_server = -1;
        m_unavailable = "weston did not open its socket";
    }
}

DesktopSession::~DesktopSession() {
    // The members are destroyed after this body, so both helpers have ended before m_home removes
    // the files they use.
    stop(m_bus);
    stop(m_display_server);
}

void DesktopSession::install_fake_browser() {
    const auto apps = data_home() / "applications";
    std::filesystem::create_directories(apps);
    const auto script = home() / "fake-browser.sh";
    {
        std::ofstream out(script);
        // The first argument is quoted and passed to printf as data, so characters such as & or %
        // in a URL reach the file unchanged.
        out << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened_urls_file().string() << "'\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    {
        std::ofstream out(apps / "fake-browser.desktop");
        out << "[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=" << script.string()
            << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;"
               "x-scheme-handler/tel;\n";
    }
    // Makes the entry the default for each scheme; the desktop file above only declares that it
    // can handle them.
    std::ofstream out(config_home() / "mimeapps.list");
    out << "[Default Applications]\n";
    for (const char* scheme : {"http", "https", "mailto", "tel"})
        out << "x-scheme-handler/" << scheme << "=fake-browser.desktop\n";
}

} // namespace quarn_test
