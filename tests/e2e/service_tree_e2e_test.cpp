#include "temp_dir.h"
#include "whole_client.h"

#include <poll.h>
#include <sys/syscall.h>

using namespace e2e_test;
using namespace guard_test;

namespace {

// Helpers of the service's own: one in its group, one that left the group,
// and one orphaned by a subshell that also left the group. Each PID goes to
// $TREE_FILE, the service's own last.
constexpr const char* tree_script = R"(
sleep 1234 & echo $! >> "$TREE_FILE"
setsid sleep 1234 & echo $! >> "$TREE_FILE"
(setsid sleep 1234 & echo $! >> "$TREE_FILE")
echo $$ >> "$TREE_FILE"
exec "$STANDIN"
)";

class ServiceProcess : public WholeClient {
  protected:
    // Starts the client as a terminal starts a job: leading a process group
    // of its own, so that the group can get the terminal's Ctrl-C.
    std::unique_ptr<Child> launch_as_job(const std::filesystem::path& program) {
        std::filesystem::remove(tree_file());
        Child::Options options;
        options.argv = {"setsid", program.string()};
        options.environment = {{"TREE_FILE", tree_file().string()}};
        options.working_directory = session.home();
        return std::make_unique<Child>(options);
    }

    std::filesystem::path tree_file() const { return session.home() / "tree"; }

    // The service and its helpers, each as a pidfd.
    std::vector<int> tree() const {
        std::vector<int> pidfds;
        std::istringstream pids(read_file(tree_file()));
        for (pid_t pid; pids >> pid;)
            pidfds.push_back(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        return pidfds;
    }

    // Whether every process of `pidfds` has ended (a zombie has) in time.
    static bool all_end(const std::vector<int>& pidfds) {
        bool ended = true;
        for (const int pidfd : pidfds) {
            pollfd watch{pidfd, POLLIN, 0};
            ended = ended && pidfd >= 0 &&
                    ::poll(&watch, 1,
                           static_cast<int>(quarn_test::scaled(std::chrono::seconds(10)).count())) == 1;
            ::close(pidfd);
        }
        return ended;
    }

    size_t log_size() const { return log().size(); }
    bool wait_for_log_after(size_t offset, const std::string& text) const {
        return quarn_test::wait_until([&] { return log().find(text, offset) != std::string::npos; },
                                      std::chrono::seconds(30));
    }
};

TEST_F(ServiceProcess, NothingTheServiceStartedOutlivesTheClientHoweverItEnds) {
    struct Ending {
        const char* name;
        std::function<void(pid_t)> end;
        int status;
    };
    const std::vector<Ending> endings = {
        // A new launch after a SIGKILL starts normally: nothing of the dead
        // client holds its single-instance name.
        {"SIGKILL", [](pid_t client) { kill(client, SIGKILL); }, -SIGKILL},
        {"crash", [](pid_t client) { kill(client, SIGSEGV); }, -SIGSEGV},
        {"close", [](pid_t) { request_close(window_titled("^Quarn$")); }, 0},
        {"SIGTERM", [](pid_t client) { kill(client, SIGTERM); }, 128 + SIGTERM},
        {"SIGHUP", [](pid_t client) { kill(client, SIGHUP); }, 128 + SIGHUP},
        // The terminal's Ctrl-C goes to the whole foreground group.
        {"Ctrl-C", [](pid_t client) { kill(-client, SIGINT); }, 128 + SIGINT},
    };
    const auto program = client_with_service(tree_script);
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        const size_t offset = log_size();
        auto client = launch_as_job(program);
        // A launch that handed over to a client thought to be running ends
        // with status 0 at once; the status tells it from a slow start.
        ASSERT_TRUE(wait_for_log_after(offset, "main window opened"))
            << log() << client->err() << "status "
            << client->wait_for_exit(std::chrono::milliseconds(0)).value_or(-1000);
        auto processes = tree();
        ASSERT_EQ(processes.size(), 4u);
        // The service is out of the client's process group, which gets the
        // terminal's Ctrl-C.
        const pid_t service = service_pid(client->pid());
        ASSERT_GT(service, 0);
        EXPECT_NE(getpgid(service), getpgid(client->pid()));

        ending.end(client->pid());
        EXPECT_EQ(client->wait_for_exit(), ending.status) << client->err();
        EXPECT_TRUE(all_end(processes));
    }
    const std::string text = log();
    const auto interrupted = text.rfind("info  shell received SIGINT, shutting down");
    ASSERT_NE(interrupted, std::string::npos) << text;
    EXPECT_NE(text.find("info  sidecar stopping sidecar", interrupted), std::string::npos) << text;
}

TEST_F(ServiceProcess, AServiceThatExitsWhileStartingIsReportedAtOnceWithWhatItSaid) {
    // Well before the probe's 20 seconds are up.
    auto client = launch(client_with_service("echo \"config: unknown key 'prot'\" >&2\nexit 1\n"));
    const std::string box = window_titled("^Quarn 启动失败$");
    ASSERT_FALSE(box.empty()) << log() << client->err();
    const std::string message = "本地服务启动后立即退出（code=1 signal=none）";
    EXPECT_NE(client->err().find("Quarn client startup failed: " + message + "\n"), std::string::npos)
        << client->err();
    EXPECT_TRUE(visible_windows("^Quarn$").empty());

    // In the order a reader expects: what the service said, its exit, then
    // the client's verdict.
    const std::string text = log();
    size_t at = 0;
    for (const std::string& line :
         std::vector<std::string>{"warn  sidecar.stderr config: unknown key 'prot'\n",
                                  "info  sidecar exited: code=1 signal=none\n",
                                  "error shell local service startup failed: " + message + "\n",
                                  "error shell startup failed: " + message + "\n"}) {
        const auto found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << text;
        at = found;
    }
    press(box, {"Return"});
    EXPECT_EQ(client->wait_for_exit(), 1) << client->err();
}

TEST_F(ServiceProcess, AServiceKilledWhileStartingIsReportedWithItsSignal) {
    const auto pid_file = session.home() / "service-pid";
    auto client = launch(client_with_service("echo $$ > \"$PID_FILE\"\nexec sleep 1234\n"),
                         {{"PID_FILE", pid_file.string()}});
    ASSERT_TRUE(quarn_test::wait_until([&] { return read_file(pid_file).ends_with("\n"); }));
    kill(std::stoi(read_file(pid_file)), SIGKILL);
    const std::string box = window_titled("^Quarn 启动失败$");
    ASSERT_FALSE(box.empty()) << log() << client->err();
    EXPECT_NE(
        client->err().find("Quarn client startup failed: 本地服务启动后立即退出（code=none signal=9）\n"),
        std::string::npos)
        << client->err();
    press(box, {"Return"});
    EXPECT_EQ(client->wait_for_exit(), 1) << client->err();
}

TEST_F(ServiceProcess, AnotherUsersProgramOnTheServicePortIsNotTakenForTheService) {
    // The service lets another user's program take its port and answer the
    // health check in its place, on the loopback address and on the wildcard.
    quarn_test::TempDir shared;
    std::filesystem::permissions(shared.path(), std::filesystem::perms::all);
    const auto listener = shared.path() / "foreign_listener";
    std::filesystem::copy_file(FOREIGN_LISTENER, listener);
    for (const std::string host : {"127.0.0.1", "0.0.0.0"}) {
        SCOPED_TRACE(host);
        const size_t offset = log().size();
        auto client =
            launch(client_with_service("exec setpriv --reuid=nobody --regid=nogroup --clear-groups " +
                                       listener.string() + " " + host + ":${QUARN_BIND##*:}\n"));
        const std::string box = window_titled("^Quarn 启动失败$");
        ASSERT_FALSE(box.empty()) << log() << client->err();
        const std::string text = log().substr(offset);
        const std::string marker = "selected local service address ";
        const auto named = text.find(marker) + marker.size();
        const std::string address = text.substr(named, text.find('\n', named) - named);
        const std::string message = "本地服务地址被其他程序占用（" + address + "）";
        EXPECT_NE(text.find("error shell local service startup failed: " + message + "\n"), std::string::npos)
            << text;
        EXPECT_NE(client->err().find("Quarn client startup failed: " + message + "\n"), std::string::npos)
            << client->err();
        EXPECT_EQ(text.find("local service health check passed"), std::string::npos) << text;
        EXPECT_TRUE(wait_for_log_after(offset, "exited: code=none signal=9")) << log();
        EXPECT_TRUE(visible_windows("^Quarn$").empty());
        press(box, {"Return"});
        EXPECT_EQ(client->wait_for_exit(), 1) << client->err();
    }
}

} // namespace

namespace {

TEST_F(ServiceProcess, AClosedStandardErrorNeverLetsTheEchoesIntoTheLog) {
    Child::Options options;
    options.argv = {"sh", "-c", "exec \"$0\" 2>&-", client_program.string()};
    options.environment = {{"STANDIN_STARTUP_STDERR", "config: using defaults"}};
    options.working_directory = session.home();
    Child client(options);
    ASSERT_TRUE(wait_for_log("main window opened")) << log();
    ASSERT_TRUE(wait_for_log("warn  sidecar.stderr config: using defaults\n")) << log();
    EXPECT_EQ(log().find("[quarn] "), std::string::npos) << log();
    EXPECT_EQ(client.terminate(), 143);
}

} // namespace
