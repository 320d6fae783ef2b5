/*
 * Runs the quarn program as a child process with its own home directory, port and environment, and
 * records what it prints. The constructor forks and starts one reader thread per pipe; these
 * append to m_stdout and m_stderr under m_mutex and signal m_changed, on which the waiting methods
 * sleep. wait_for_exit stores the result in m_status, which also tells the destructor whether a
 * child is left to kill.
 */
#include "standin_process.h"

#include "deadline.h"
#include "loopback_socket.h"
#include "tied_fork.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace standin_test {

uint16_t free_port() {
    // Binding lets the system pick an unused port; the socket is closed again because the child
    // has to bind that port itself.
    const quarn_test::LoopbackSocket reserved = quarn_test::bind_loopback(quarn_test::Listen::No);
    ::close(reserved.fd);
    return reserved.port;
}

StandinProcess::StandinProcess(const Environment& extra) : m_port(free_port()) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        // Settings from the developer's shell are dropped so that they cannot change a test.
        if (text.starts_with("QUARN_") || text.starts_with("STANDIN_") || text.starts_with("HOME="))
            continue;
        variables.emplace_back(text);
    }
    variables.push_back("HOME=" + m_home.path().string());
    variables.push_back("QUARN_BIND=" + address());
    for (const auto& [name, value] : extra) {
        // Removes the earlier entry, so a test can override even QUARN_BIND and no name appears
        // twice. The "=" keeps a name from also removing longer names that begin with it.
        std::erase_if(variables, [&](const std::string& v) { return v.starts_with(name + "="); });
        variables.push_back(name + "=" + value);
    }
    // Holds pointers into variables, so it is filled after the last change to that vector and
    // variables must stay untouched until execve.
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    const std::string program = QUARN_BIN_DIR "/quarn";
    const std::string workdir = m_home.path().string();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};

    int out[2];
    int err[2];
    // Close-on-exec keeps these ends out of other children, where an open write end would hold
    // back end of file. The copies dup2 makes lose the flag and survive execve.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    m_pid = quarn_test::fork_tied_to_test();
    if (m_pid == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // _exit leaves without running the test program's exit handlers; the 127 then shows up in
        // wait_for_exit.
        if (::chdir(workdir.c_str()) != 0)
            ::_exit(127);
        ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent's write ends are closed by now; otherwise the readers would not see end of file
    // after the child is gone.
    m_stdout_reader = std::thread([this, fd = out[0]] { read_stream(fd, m_stdout, m_stdout_ended); });
    m_stderr_reader = std::thread([this, fd = err[0]] { read_stream(fd, m_stderr, m_stderr_ended); });
}

StandinProcess::~StandinProcess() {
    // A set m_status means the child was already reaped and its number may belong to another
    // process. The kill comes before the joins, since the readers run until the pipes end.
    if (!m_status) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    m_stdout_reader.join();
    m_stderr_reader.join();
}

void StandinProcess::read_stream(int fd, std::string& into, bool& ended) {
    char buffer[65536];
    while (true) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        // Taken after read returns, so a silent child does not block the tests from looking at the
        // output.
        std::lock_guard lock(m_mutex);
        if (count <= 0) {
            ended = true;
            m_changed.notify_all();
            break;
        }
        into.append(buffer, static_cast<size_t>(count));
        m_changed.notify_all();
    }
    ::close(fd);
}

bool StandinProcess::wait_until_listening() {
    return wait_for_stdout("quarn stand-in listening on http://");
}

bool StandinProcess::wait_for_stdout(const std::string& text, std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    // Searches the whole output so far, so text that came before the call counts and returns at
    // once.
    return m_changed.wait_for(lock, quarn_test::scaled(limit),
                              [&] { return m_stdout.find(text) != std::string::npos; });
}

std::string StandinProcess::stdout_bytes() {
    std::lock_guard lock(m_mutex);
    return m_stdout;
}

std::string StandinProcess::stderr_bytes() {
    std::lock_guard lock(m_mutex);
    return m_stderr;
}

std::optional<int> StandinProcess::wait_for_exit(std::chrono::milliseconds limit) {
    // A child can be reaped only once, so later calls return the stored result.
    if (m_status)
        return m_status;
    const bool exited = quarn_test::wait_until(
        [&] {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) != m_pid)
                return false;
            // Death by a signal is given as 128 plus its number, so SIGKILL, 9, becomes 137.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        },
        limit);
    if (!exited)
        return std::nullopt;
    std::unique_lock lock(m_mutex);
    // The exit can be noticed before the last output was read, so this waits for both streams to
    // end. The status is returned even if they do not end in time.
    m_changed.wait_for(lock, quarn_test::scaled(limit), [&] { return m_stdout_ended && m_stderr_ended; });
    return m_status;
}

} // namespace standin_test
