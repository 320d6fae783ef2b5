#include "deadline.h"
#include "file_text.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using quarn_test::read_file;
using std::chrono::milliseconds;
using std::chrono::seconds;

// `make run` started in a terminal of its own without a display, as a new
// user starts it from a text console or over ssh: the run recipe alone, on
// the programs this build made, with a home of its own so that the client
// log read below is this run's.
class MakeRunInATerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::filesystem::path runtime = m_home.path() / "runtime";
        std::filesystem::create_directory(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);

        m_make = forkpty(&m_terminal, nullptr, nullptr, nullptr);
        ASSERT_GE(m_make, 0) << "forkpty: " << std::strerror(errno);
        if (m_make == 0) {
            setenv("HOME", m_home.path().c_str(), 1);
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            setenv("SHELL", "/bin/sh", 1);
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "GDK_BACKEND",
                                     "QUARN_WORKDIR", "MAKEFLAGS", "MFLAGS", "MAKELEVEL"})
                unsetenv(name);
            execlp("make", "make", "--no-print-directory", "-C", QUARN_SOURCE_DIR, "-o", "run-build", "run",
                   "BUILD_DIR=" QUARN_BUILD_DIR, static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    void TearDown() override {
        if (m_make > 0 && !m_status) {
            kill(m_make, SIGKILL);
            waitpid(m_make, nullptr, 0);
        }
        if (m_terminal >= 0)
            close(m_terminal);
    }

    // Reads what the terminal shows until `text` appears or the (scaled)
    // limit passes. Returns whether it appeared.
    bool read_until(const std::string& text, milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + quarn_test::scaled(limit);
        while (m_screen.find(text) == std::string::npos) {
            if (!read_some(deadline))
                return false;
        }
        return true;
    }

    // Reads until every program has closed the terminal.
    void read_to_end(milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + quarn_test::scaled(limit);
        while (read_some(deadline)) {
        }
    }

    std::optional<int> wait_for_make(milliseconds limit) {
        quarn_test::wait_until(
            [&] {
                int raw = 0;
                if (waitpid(m_make, &raw, WNOHANG) == m_make)
                    m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                return m_status.has_value();
            },
            limit);
        return m_status;
    }

    // The processes still in the terminal's session, which make leads: the
    // whole run, the private servers included. Zombies count as gone; with
    // `stopped_only`, only the stopped ones.
    std::vector<std::string> session_members(bool stopped_only = false) const {
        std::vector<std::string> members;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
            const std::string stat = read_file(entry.path() / "stat");
            const auto end_of_name = stat.rfind(')');
            if (end_of_name == std::string::npos)
                continue;
            std::istringstream fields(stat.substr(end_of_name + 2));
            std::string state, parent, group, session;
            fields >> state >> parent >> group >> session;
            if (session == std::to_string(m_make) && state != "Z" && (!stopped_only || state == "T"))
                members.push_back(stat.substr(0, end_of_name + 1) + " " + state);
        }
        return members;
    }

    std::string log() const { return read_file(m_home.path() / "quarn" / "logs" / "client.log"); }

    static std::size_t occurrences(const std::string& text, const std::string& part) {
        std::size_t count = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    void wait_until_running() {
        const std::string running = "The client is running; press Ctrl-C to stop it.";
        ASSERT_TRUE(read_until(running, seconds(120))) << m_screen << log();
        ASSERT_TRUE(read_until(running + "\r\n", seconds(5))) << m_screen;
    }

    quarn_test::TempDir m_home;
    int m_terminal = -1;
    pid_t m_make = -1;
    std::optional<int> m_status;
    std::string m_screen;

  private:
    bool read_some(std::chrono::steady_clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd ready{m_terminal, POLLIN, 0};
        if (left <= 0 || poll(&ready, 1, int(left)) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = read(m_terminal, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            return true;
        if (n <= 0)
            return false; // EIO: nothing holds the terminal any more
        m_screen.append(buffer, std::size_t(n));
        return true;
    }
};

TEST_F(MakeRunInATerminal, CtrlCStopsTheClientAndItsServiceAndEndsWithStatusZero) {
    ASSERT_NO_FATAL_FAILURE(wait_until_running());
    EXPECT_NE(m_screen.find("Screenshot of the window: " QUARN_BUILD_DIR "/screenshot.png"),
              std::string::npos)
        << m_screen;

    // The terminal turns the keystroke into SIGINT for its foreground group.
    ASSERT_EQ(write(m_terminal, "\x03", 1), 1);
    EXPECT_EQ(wait_for_make(seconds(15)), 0) << m_screen << log();
    read_to_end(seconds(5));
    EXPECT_TRUE(quarn_test::wait_until([&] { return session_members().empty(); }))
        << ::testing::PrintToString(session_members());

    const std::string text = log();
    EXPECT_EQ(occurrences(text, "received SIGINT, shutting down"), 1u) << text;
    EXPECT_EQ(occurrences(text, "received SIG"), 1u) << text;
    EXPECT_EQ(occurrences(text, "stopping sidecar"), 1u) << text;
    // The client killed the service; the terminal's SIGINT never reached it.
    EXPECT_NE(text.find("sidecar exited: code=none signal=9"), std::string::npos) << text;

    // The terminal shows the run's own messages and the service's lines,
    // nothing else: no complaint from make, the shell, the bus or the X server.
    // The terminal's echo of the keystroke may start a line.
    static const std::regex expected(
        R"(^(\^C)?(No display: starting a private X server and session bus \(their messages: .*\)\.|)"
        R"(Screenshot of the window: .*/screenshot\.png|The client is running; press Ctrl-C to stop it\.|)"
        R"(\[quarn\] .*|)$)");
    for (std::string line : quarn_test::lines_of(m_screen)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        EXPECT_TRUE(std::regex_match(line, expected)) << "unexpected on the terminal: " << line;
    }
}

// Ctrl-Z stops the client alone, which the script then continues in the
// foreground: here no job-control shell is there to stop the run's own group.
// The run goes on, and Ctrl-C still ends it cleanly.
TEST_F(MakeRunInATerminal, CtrlZDoesNotEndTheRun) {
    ASSERT_NO_FATAL_FAILURE(wait_until_running());
    ASSERT_EQ(write(m_terminal, "\x1a", 1), 1);
    EXPECT_TRUE(quarn_test::wait_until([&] { return session_members(true).empty(); }))
        << ::testing::PrintToString(session_members(true));
    EXPECT_FALSE(wait_for_make(milliseconds(500))) << m_screen;

    ASSERT_EQ(write(m_terminal, "\x03", 1), 1);
    EXPECT_EQ(wait_for_make(seconds(15)), 0) << m_screen << log();
    const std::string text = log();
    EXPECT_EQ(occurrences(text, "received SIGINT, shutting down"), 1u) << text;
    EXPECT_EQ(occurrences(text, "received SIG"), 1u) << text;
}

} // namespace
