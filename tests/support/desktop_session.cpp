#include "desktop_session.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quarn_test {

namespace {

// Starts a helper program whose first line on `report_fd` (in the child) is
// returned. The helper dies with the test process.
pid_t start_reporting(const std::vector<std::string>& argv, int report_fd, std::string& first_line) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        dup2(fds[1], report_fd);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    std::string line;
    char c;
    while (true) {
        const ssize_t n = read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        line += c;
    }
    close(fds[0]);
    if (line.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        throw std::runtime_error("could not start " + argv[0]);
    }
    first_line = line;
    return pid;
}

void stop(pid_t pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

} // namespace

DesktopSession::DesktopSession() {
    for (const auto& dir : {config_home(), data_home(), cache_home(), runtime_dir()})
        std::filesystem::create_directories(dir);
    std::filesystem::permissions(runtime_dir(), std::filesystem::perms::owner_all);

    std::string number;
    m_xvfb = start_reporting({"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, 3,
                             number);
    m_display = ":" + number;
    m_bus = start_reporting({"dbus-daemon", "--session", "--nofork", "--print-address=3"}, 3, m_bus_address);

    setenv("HOME", home().c_str(), 1);
    setenv("XDG_CONFIG_HOME", config_home().c_str(), 1);
    setenv("XDG_DATA_HOME", data_home().c_str(), 1);
    setenv("XDG_CACHE_HOME", cache_home().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime_dir().c_str(), 1);
    setenv("DISPLAY", m_display.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", m_bus_address.c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GDK_BACKEND", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
}

DesktopSession::~DesktopSession() {
    stop(m_bus);
    stop(m_xvfb);
}

void DesktopSession::install_fake_browser() {
    const auto apps = data_home() / "applications";
    std::filesystem::create_directories(apps);
    const auto script = home() / "fake-browser.sh";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened_urls_file().string() << "'\n";
    }
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    {
        std::ofstream out(apps / "fake-browser.desktop");
        out << "[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=" << script.string()
            << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;"
               "x-scheme-handler/tel;\n";
    }
    std::ofstream out(config_home() / "mimeapps.list");
    out << "[Default Applications]\n";
    for (const char* scheme : {"http", "https", "mailto", "tel"})
        out << "x-scheme-handler/" << scheme << "=fake-browser.desktop\n";
}

} // namespace quarn_test
