/*
 * Runs sidecar_path() against small scripts that stand in for the user's login shell and checks
 * the PATH it returns. A case installs a script through SHELL, sets the process's own PATH, and
 * makes the call on another thread with a deadline. The expected values show the merge: the
 * shell's entries come first, the own entries follow, and repeats are dropped. SHELL and PATH are
 * process-wide and are not restored, so each test sets both again before it calls.
 */
#include "runtime/sidecar_path.h"

#include "deadline.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

using namespace quarn;

namespace {

// A fake login shell: a script that gets "-ilc" and the command, as a real
// one would, and can run the command with the PATH it pretends to have.
class FakeShell {
  public:
    explicit FakeShell(const std::string& body) {
        m_script = m_dir.path() / "shell";
        // The temporary stream closes at the end of this statement, so the script is complete
        // before it is run; executing a file still open for writing fails on Linux.
        std::ofstream(m_script) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(m_script, std::filesystem::perms::owner_all);
        ::setenv("SHELL", m_script.c_str(), 1);
    }
    const std::filesystem::path& dir() const { return m_dir.path(); }

  private:
    quarn_test::TempDir m_dir;
    std::filesystem::path m_script;
};

// sidecar_path() with the client's PATH set to `own`; fails the test if it
// does not come back in time.
std::optional<std::string> sidecar_path_with(const char* own) {
    ::setenv("PATH", own, 1);
    auto answer = std::async(std::launch::async, sidecar_path);
    if (answer.wait_for(quarn_test::scaled(std::chrono::seconds(20))) != std::future_status::ready) {
        ADD_FAILURE() << "sidecar_path did not return";
        // A future from std::async waits for its task when destroyed, so returning from here would
        // hang just as the call did.
        std::abort();
    }
    return answer.get();
}

} // namespace

TEST(SidecarPath, UsesWhatTheLoginShellAnswersAfterItsGreeting) {
    // The greeting contains the marker too, and blanks follow the answer; neither may end up in
    // the result. /usr/bin is in both PATHs and stays once, in the shell's position, while /bin is
    // added from the own PATH.
    FakeShell shell("[ \"$1\" = -ilc ] || exit 9\n"
                    "echo 'Welcome! (__QUARN_PATH__/from/greeting)'\n"
                    "PATH=/opt/tool/bin:/usr/bin\n"
                    "eval \"$2\"\n"
                    "echo '  '");
    EXPECT_EQ(sidecar_path_with("/usr/bin:/bin"), "/opt/tool/bin:/usr/bin:/bin");
}

TEST(SidecarPath, FallsBackToTheOwnPathWhenTheShellGivesNoAnswer) {
    // The own PATH has a repeat, so the merge alone changes it.
    const char* own = "/usr/bin:/bin:/usr/bin/";
    // Three of these scripts print a usable answer before they fail, so /opt/x in the result would
    // mean that the shell's ending was ignored.
    const struct {
        const char* name;
        const char* body;
    } cases[] = {
        {"exits non-zero", "printf '__QUARN_PATH__/opt/x'; exit 1"},
        {"killed by a signal", "printf '__QUARN_PATH__/opt/x'; kill -9 $$"},
        {"prints no marker", "echo hello"},
        {"never exits", "printf '__QUARN_PATH__/opt/x'; exec sleep 300"},
    };
    for (const auto& c : cases) {
        FakeShell shell(c.body);
        EXPECT_EQ(sidecar_path_with(own), "/usr/bin:/bin") << c.name;
    }
    ::setenv("SHELL", "/nonexistent/shell", 1);
    EXPECT_EQ(sidecar_path_with(own), "/usr/bin:/bin") << "cannot be started";
}

TEST(SidecarPath, AnUnsetOrEmptyShellMeansBinSh) {
    ::setenv("SHELL", "/bin/sh", 1);
    // The answer for an explicit /bin/sh is the reference for the other two calls, so the system's
    // default PATH need not be written down here.
    const auto with_sh = sidecar_path_with("/nowhere/bin");
    ASSERT_TRUE(with_sh) << "/bin/sh as a login shell sets a PATH of its own";
    ::setenv("SHELL", "", 1);
    EXPECT_EQ(sidecar_path_with("/nowhere/bin"), with_sh);
    ::unsetenv("SHELL");
    EXPECT_EQ(sidecar_path_with("/nowhere/bin"), with_sh);
}

TEST(SidecarPath, ReadsAShellThatPrintsMoreThanAPipeHolds) {
    // A Linux pipe holds 64 KiB by default, so the script blocks in its output until someone
    // reads; waiting for its exit before reading would deadlock.
    FakeShell shell("head -c 300000 /dev/zero | tr '\\0' 'x'; printf '__QUARN_PATH__/opt/big'");
    EXPECT_EQ(sidecar_path_with("/usr/bin:/bin"), "/opt/big:/usr/bin:/bin");
}

TEST(SidecarPath, ABackgroundProgramHoldingThePipeDoesNotHoldItUp) {
    // The sleep inherits the shell's standard output, so the pipe stays open for 300 seconds after
    // the shell has exited. Reading until end of file would run past the deadline.
    FakeShell shell("sleep 300 & echo $! > \"$(dirname \"$0\")/background.pid\"\n"
                    "printf '__QUARN_PATH__/opt/bg'");
    EXPECT_EQ(sidecar_path_with("/usr/bin:/bin"), "/opt/bg:/usr/bin:/bin");
    std::ifstream pid_file(shell.dir() / "background.pid");
    pid_t background = 0;
    pid_file >> background;
    // Must stop the test when no pid was read: kill() with pid 0 signals the caller's whole
    // process group.
    ASSERT_GT(background, 0);
    ::kill(background, SIGKILL);
}
