// Runs the built quarn-config as a child process with a chosen environment
// and working directory, as a user would.
#include "file_text.h"
#include "other_user.h"
#include "temp_dir.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

// The status is the raw value from waitpid, to be read with the wait macros. If the spawn fails it
// stays -1, which on Linux does not count as a normal exit.
struct CommandRun {
    int status = -1;
    std::string out;
    std::string err;
};

using quarn_test::read_file;

// Gives each test its own home and working directory and runs the program there. A test may point
// m_cwd or m_program elsewhere before a run, and later runs in that test then use the new values.
class QuarnConfigCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        m_home = m_dir.path() / "home";
        // Two levels deep, so that a test can put a .env in the parent and have the program find
        // it by searching upward.
        m_cwd = m_dir.path() / "work" / "sub";
        std::filesystem::create_directories(m_home);
        std::filesystem::create_directories(m_cwd);
    }

    // The child gets only the given entries and HOME, nothing from the environment of the test
    // process, so settings on the developer's machine cannot change the result.
    CommandRun run(std::vector<std::string> environment) {
        environment.push_back("HOME=" + m_home.string());
        // These pointers refer to the strings inside environment, so nothing may be added to it
        // from here on: growth could move the strings and leave the pointers dangling.
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        const auto out = m_dir.path() / "out";
        const auto err = m_dir.path() / "err";
        // The actions run in the child in the order they are added. Output goes to files rather
        // than pipes, so the child cannot block on a full pipe while the parent waits for it.
        // O_TRUNC clears what an earlier run in the same test left behind.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, m_cwd.c_str());
        const std::string program = m_program.string();
        // The cast only meets the char* signature; posix_spawn does not modify the arguments.
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        pid_t pid = 0;
        CommandRun result;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0)
            waitpid(pid, &result.status, 0);
        posix_spawn_file_actions_destroy(&actions);
        // Read after waitpid has returned, when the child has finished writing.
        result.out = read_file(out);
        result.err = read_file(err);
        return result;
    }

    // For runs that must succeed without a word on standard error. A run expected to print a
    // warning has to call run() and parse the output itself. Output that is not JSON makes parse
    // throw, which fails the test.
    nlohmann::json run_json(std::vector<std::string> environment) {
        const CommandRun result = run(std::move(environment));
        // EXPECT is used because the ASSERT macros need a function that returns void.
        EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0) << result.err;
        EXPECT_EQ(result.err, "");
        return nlohmann::json::parse(result.out);
    }

    void write_dotenv(const std::filesystem::path& directory, std::string_view content, mode_t mode = 0644) {
        std::ofstream(directory / ".env", std::ios::binary) << content;
        chmod((directory / ".env").c_str(), mode);
    }

    quarn_test::TempDir m_dir;
    std::filesystem::path m_home;
    std::filesystem::path m_cwd;
    std::filesystem::path m_program = std::filesystem::path(QUARN_BIN_DIR) / "quarn-config";
};

} // namespace

TEST_F(QuarnConfigCommand, PrintsTheResolvedConfiguration) {
    const auto json = run_json({});
    const std::string home = m_home.string();
    const std::vector<std::string> keys = {"workdir",
                                           "data_root",
                                           "database_path",
                                           "bind_addr",
                                           "ui_root",
                                           "secret_key",
                                           "chrome_path",
                                           "chrome_headless",
                                           "cors_origins",
                                           "log_level",
                                           "agent_reasoning_mode",
                                           "cdn_base_url",
                                           "platform_url",
                                           "platform_token",
                                           "logs_dir"};
    std::vector<std::string> printed;
    for (const auto& [key, value] : json.items())
        printed.push_back(key);
    // Equal size together with the presence of each listed key means the two sets match, so a new
    // key in the output must be added here as well.
    EXPECT_EQ(printed.size(), keys.size());
    for (const auto& key : keys)
        EXPECT_TRUE(json.contains(key)) << key;
    // The default workdir ~/quarn is expanded with HOME; data and logs lie below it, and the
    // database lies below data.
    EXPECT_EQ(json["workdir"], home + "/quarn");
    EXPECT_EQ(json["data_root"], home + "/quarn/data");
    EXPECT_EQ(json["database_path"], home + "/quarn/data/quarn.sqlite");
    EXPECT_EQ(json["logs_dir"], home + "/quarn/logs");
    EXPECT_EQ(json["bind_addr"], "127.0.0.1:9001");
    EXPECT_EQ(json["ui_root"], nullptr);
    // A secret that is not set prints as null and one that is set as <redacted>, so the output
    // tells the two apart without showing the value.
    EXPECT_EQ(json["secret_key"], nullptr);
    EXPECT_EQ(json["platform_token"], nullptr);
    EXPECT_EQ(json["chrome_headless"], false);
    EXPECT_EQ(json["cors_origins"], nlohmann::json::array());
    EXPECT_EQ(json["log_level"], "info");
    EXPECT_EQ(json["agent_reasoning_mode"], "low");
    EXPECT_TRUE(json["platform_url"].get<std::string>().starts_with("https://"));

    const auto set = run_json({"QUARN_SECRET_KEY=s3cret", "QUARN_PLATFORM_TOKEN=t0ken", "QUARN_HOST=::1",
                               "QUARN_CHROME_HEADLESS=yes", "QUARN_CORS_ORIGINS=a,b", "QUARN_LOG_LEVEL=TRACE",
                               "QUARN_UI_ROOT=~/ui", "QUARN_CODEX_REASONING_MODE=all-medium"});
    EXPECT_EQ(set["secret_key"], "<redacted>");
    EXPECT_EQ(set["platform_token"], "<redacted>");
    // An IPv6 host is put in brackets so that its colons stay apart from the port, which is still
    // the default 9001.
    EXPECT_EQ(set["bind_addr"], "[::1]:9001");
    EXPECT_EQ(set["chrome_headless"], true);
    EXPECT_EQ(set["cors_origins"], nlohmann::json::array({"a", "b"}));
    // Unlike the configuration file, the variable accepts upper case. The reasoning mode is also
    // wider here: all-medium is taken and becomes high, while the file parser rejects it.
    EXPECT_EQ(set["log_level"], "trace");
    EXPECT_EQ(set["ui_root"], home + "/ui");
    EXPECT_EQ(set["agent_reasoning_mode"], "high");
}

// JSON text has to be UTF-8, so the single byte FF is printed as the three bytes of U+FFFD. The
// run must still exit with 0, so such a path is not treated as an error.
TEST_F(QuarnConfigCommand, ReplacesInvalidUtf8InPaths) {
    // A home directory that is not UTF-8 reaches the paths through the system's home lookup.
    const auto json = run_json({"HOME=/h\xff", "USERPROFILE="});
    // run() appends the temporary HOME, but the first definition is the one a process sees.
    EXPECT_EQ(json["workdir"], "/h\xEF\xBF\xBD/quarn");
}

TEST_F(QuarnConfigCommand, ErrorsGoToStandardErrorWithStatusOne) {
    const CommandRun bad_port = run({"QUARN_PORT=70000"});
    EXPECT_TRUE(WIFEXITED(bad_port.status) && WEXITSTATUS(bad_port.status) == 1);
    // Nothing may reach standard output on failure, so a caller never picks up half a
    // configuration.
    EXPECT_EQ(bad_port.out, "");
    EXPECT_EQ(bad_port.err, "server port must be an integer between 1 and 65535, got 70000\n");

    // A configuration file named explicitly must exist; there is no falling back to the defaults.
    // The message repeats the path as it was given.
    const CommandRun missing = run({"QUARN_CONFIG_FILE=missing.toml"});
    EXPECT_EQ(WEXITSTATUS(missing.status), 1);
    EXPECT_EQ(missing.err, "failed to read config file missing.toml: No such file or directory\n");
}

TEST_F(QuarnConfigCommand, DotenvStep) {
    const auto work = m_cwd.parent_path();
    write_dotenv(work, "QUARN_LOG_LEVEL=debug\n"
                       "QUARN_WORKDIR=/from/dotenv\n"
                       "QUARN_SECRET_KEY='kept'\n"
                       "QUARN_PORT=1234\n"
                       "QUARN_HOST=\"never closed\n"
                       "QUARN_CHROME_HEADLESS=true\n");
    // Set even to an empty value: not overwritten. Lines after the malformed one: not read.
    const auto json = run_json({"QUARN_WORKDIR="});
    EXPECT_EQ(json["log_level"], "debug");
    // The empty variable keeps /from/dotenv out and then counts as no value itself, so the default
    // below HOME applies.
    EXPECT_EQ(json["workdir"], m_home.string() + "/quarn");
    EXPECT_EQ(json["secret_key"], "<redacted>");
    // The port comes from the line before the malformed one, and the host falls back to its
    // default because its quote never closes. run_json also requires empty standard error, so the
    // malformed line is dropped silently.
    EXPECT_EQ(json["bind_addr"], "127.0.0.1:1234");
    EXPECT_EQ(json["chrome_headless"], false);

    // A file others may write is passed over, with a line that says why; the
    // search goes on upward.
    write_dotenv(m_cwd, "QUARN_LOG_LEVEL=error\n", 0660);
    // run() is needed here because a warning on standard error is expected.
    const CommandRun skipped = run({});
    EXPECT_EQ(nlohmann::json::parse(skipped.out)["log_level"], "debug");
    EXPECT_EQ(skipped.err, "ignoring " + (m_cwd / ".env").string() + ": writable by group or others\n");
    // With the write bits gone the nearer file is accepted and its level replaces debug from the
    // parent directory.
    chmod((m_cwd / ".env").c_str(), 0600);
    EXPECT_EQ(run_json({})["log_level"], "error");
}

TEST_F(QuarnConfigCommand, InstalledCopySkipsFilesPlantedByAnotherUser) {
    if (!quarn_test::can_act_as_other_user())
        GTEST_SKIP() << "only root can run the planting user";
    // A copy outside the build tree, as installed: the working directory's
    // document is its first candidate, so a planted one would take effect.
    quarn_test::open_for_traversal(m_dir.path());
    std::filesystem::create_directory(m_dir.path() / "bin");
    std::filesystem::copy_file(m_program, m_dir.path() / "bin/quarn-config");
    const auto shared = m_dir.path() / "shared";
    quarn_test::make_shared_directory(shared);
    // Must be set before the runs below, as run() starts the child in m_cwd.
    m_cwd = shared;
    const auto document = shared / "serve/assert/config/quarn.prod.toml";
    std::filesystem::create_directories(document.parent_path());
    std::ofstream(document) << "[logging]\nlevel = \"warn\"\n";
    // Same directory and document for both programs: the built one reports info and the copy warn,
    // so the difference comes from where the executable lies. This also proves that the copy would
    // read a document at this path, without which the planted one would show nothing.
    EXPECT_EQ(run_json({})["log_level"], "info") << "from the build tree, the source tree's document wins";
    m_program = m_dir.path() / "bin/quarn-config";
    EXPECT_EQ(run_json({})["log_level"], "warn") << "the copy reads the working directory's own document";
    // Clears our own tree so that the other user can create serve and own everything in it.
    std::filesystem::remove_all(shared / "serve");

    ASSERT_TRUE(quarn_test::run_as_nobody("mkdir -p serve/assert/config &&"
                                          " printf '[storage]\\nworkdir = \"/tmp/planted\"\\n' > " +
                                              document.string() +
                                              " && printf 'QUARN_WORKDIR=/tmp/planted\\n' > .env",
                                          shared));
    // Both planted files name /tmp/planted as the workdir, so following either one would show in
    // the paths below.
    const CommandRun planted = run({});
    // Compares the whole wait status, so zero means exit code 0 and no signal.
    EXPECT_EQ(planted.status, 0);
    const auto json = nlohmann::json::parse(planted.out);
    EXPECT_EQ(json["workdir"], m_home.string() + "/quarn");
    EXPECT_EQ(json["logs_dir"], m_home.string() + "/quarn/logs");
    const std::string owner =
        ": owned by another user (uid " + std::to_string(getpwnam("nobody")->pw_uid) + ")\n";
    // The order is part of the check: the .env is handled before the configuration document.
    EXPECT_EQ(planted.err,
              "ignoring " + (shared / ".env").string() + owner + "ignoring " + document.string() + owner);
}
