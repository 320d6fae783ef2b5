/*
 * Runs a program in a forked child whose output goes to two files in a private temporary
 * directory, and keeps its decoded exit status once it has been reaped. Waiting and terminating
 * both store their result in m_status, and later calls return that value instead of signalling or
 * waiting for a PID the system may have given away again.
 */
#include "child.h"

#include "deadline.h"
#include "file_text.h"
#include "tied_fork.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace guard_test {

namespace {

// A normal exit gives its code and a death by signal the negated number, so a SIGKILL reads as -9.
int decode(int raw) {
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
}

} // namespace

Child::Child(const Options& options) {
    const std::string out = (m_files.path() / "out").string();
    const std::string err = (m_files.path() / "err").string();
    std::vector<char*> args;
    for (const auto& a : options.argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    m_pid = quarn_test::fork_tied_to_test();
    if (m_pid == 0) {
        for (const auto& [name, value] : options.environment) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        // 126 marks a failed chdir and 127 a failed exec. _exit keeps the forked copy from running
        // the test's own exit handlers.
        if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0)
            _exit(126);
        const int in_fd = open("/dev/null", O_RDONLY);
        const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in_fd, STDIN_FILENO);
        dup2(out_fd, STDOUT_FILENO);
        dup2(err_fd, STDERR_FILENO);
        execvp(args[0], args.data());
        _exit(127);
    }
}

Child::~Child() {
    if (!m_status)
        terminate();
}

std::optional<int> Child::wait_for_exit(std::chrono::milliseconds limit) {
    if (m_status)
        return m_status;
    quarn_test::wait_until(
        [this] {
            int raw = 0;
            // With WNOHANG a child that still runs yields 0, so the poll goes on.
            if (waitpid(m_pid, &raw, WNOHANG) == m_pid)
                m_status = decode(raw);
            return m_status.has_value();
        },
        limit);
    return m_status;
}

int Child::terminate() {
    if (m_status)
        return *m_status;
    kill(m_pid, SIGTERM);
    if (!wait_for_exit(std::chrono::seconds(5))) {
        kill(m_pid, SIGKILL);
        int raw = 0;
        waitpid(m_pid, &raw, 0);
        m_status = decode(raw);
    }
    return *m_status;
}

std::string Child::out() const {
    return quarn_test::read_file(m_files.path() / "out");
}
std::string Child::err() const {
    return quarn_test::read_file(m_files.path() / "err");
}

} // namespace guard_test
