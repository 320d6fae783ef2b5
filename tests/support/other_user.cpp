/*
 * Lets a test that runs as root act as a second, unprivileged user, and prepares directories that
 * such a user can reach or write to.
 */
#include "other_user.h"

#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quarn_test {

bool can_act_as_other_user() {
    return geteuid() == 0;
}

bool run_as_nobody(const std::string& script, const std::filesystem::path& directory) {
    // setpriv changes the user and group and drops the supplementary groups before it runs the
    // shell, so none of root's groups still grant access.
    std::vector<std::string> arguments = {"/usr/bin/setpriv",
                                          "--reuid=nobody",
                                          "--regid=nogroup",
                                          "--clear-groups",
                                          "--",
                                          "/bin/sh",
                                          "-c",
                                          script};
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Changes the directory in the child alone; the test's own working directory stays as it is.
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t pid = 0;
    int status = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn, a failed wait, a death by signal and a non-zero exit all give false.
    if (spawned != 0 || waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void make_shared_directory(const std::filesystem::path& path) {
    std::filesystem::create_directories(path);
    // The umask cuts the mode at creation, for example 0777 to 0755 under 022, so it is set
    // explicitly afterwards.
    if (chmod(path.c_str(), 0777) != 0)
        throw std::runtime_error("chmod failed: " + path.string());
}

void open_for_traversal(const std::filesystem::path& path) {
    if (chmod(path.c_str(), 0711) != 0)
        throw std::runtime_error("chmod failed: " + path.string());
}

} // namespace quarn_test
