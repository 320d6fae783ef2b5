/*
 * Runs the whole client program and judges it from outside: by its log, its standard error, its
 * exit status, its X11 windows and the /proc entries of its processes. A test launches a client
 * through the fixture, waits for a log line, a page request or a window that marks the state it
 * needs, and then checks or ends that client. Where a test asks whether the service is gone, it
 * takes the service's PID beforehand, while the client still runs.
 */
#include "whole_client.h"
#include "x11_probe.h"

#include <algorithm>
#include <sstream>
#include <sys/stat.h>
#include <vector>

using namespace e2e_test;
using guard_test::press;
using guard_test::request_close;
using guard_test::visible_windows;
using guard_test::window_titled;

namespace {

// Gives 0 when the path cannot be read, so a missing file fails a comparison with 0600 or 0700.
// The mask drops the file type and keeps the permission and special bits: a directory with st_mode
// 040700 gives 0700.
mode_t mode_of(const std::filesystem::path& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST_F(WholeClient, StartsTheServiceOpensTheWindowAndStopsOnClose) {
    auto client = launch();
    ASSERT_TRUE(wait_for_log("main window opened")) << log() << client->err();
    const std::string started = log();
    // The address ends at the colon so that any port matches.
    const std::vector<std::string> in_order = {"starting Quarn client",
                                               "application setup complete",
                                               "selected local service address 127.0.0.1:",
                                               "quarn sidecar spawned",
                                               "local service health check passed",
                                               "main window opened"};
    // Each search starts where the previous line was found, so a line that was logged only before
    // its predecessor counts as missing.
    size_t at = 0;
    for (const auto& line : in_order) {
        const auto found = started.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << started;
        at = found;
    }
    const pid_t service = service_pid(client->pid());
    ASSERT_TRUE(service_alive(service));
    // The log and the page's cookies and storage are the user's alone.
    EXPECT_EQ(mode_of(log_file().parent_path()), 0700u);
    EXPECT_EQ(mode_of(log_file()), 0600u);
    EXPECT_EQ(mode_of(session.data_home() / "app.quarn.client" / "webview-v2"), 0700u);

    const std::string window = window_titled("^Quarn$");
    ASSERT_FALSE(window.empty());
    request_close(window);
    ASSERT_EQ(client->wait_for_exit(), 0) << client->err();
    // Read again after the exit, since `started` holds only the log up to the opened window.
    // Searching from the close request proves that the sidecar was stopped after it.
    const std::string stopped = log();
    const auto close_requested = stopped.find("main window close requested");
    ASSERT_NE(close_requested, std::string::npos);
    EXPECT_NE(stopped.find("info  sidecar stopping sidecar", close_requested), std::string::npos);
    EXPECT_FALSE(service_alive(service));
}

TEST_F(WholeClient, ShowsTheServicePageInAWindowThatCannotShrinkBelowItsMinimum) {
    auto client = launch();
    // The service's own page asks for this once it has loaded.
    ASSERT_TRUE(wait_for_request("/api/v1/page-loaded")) << log() << client->err();
    quarn_test::X11Probe probe;
    const auto window = probe.wait_for_window("Quarn");
    ASSERT_TRUE(window);
    EXPECT_EQ(probe.min_size(*window), (quarn_test::X11Probe::Size{960, 640}));
    // The desktop entry's StartupWMClass; on Wayland the toplevel carries the
    // entry's own name instead.
    EXPECT_EQ(probe.instance_name(*window), "quarn-client");

    // The screen as a person sees it, kept beside the build. Painting follows
    // the load; an unpainted screen has a colour or two.
    const std::filesystem::path shot = std::filesystem::path(QUARN_E2E_ARTEFACT_DIR) / "normal-start.png";
    std::filesystem::create_directories(shot.parent_path());
    // %k prints the number of distinct colours. Output that is no number becomes 0 in atoi and so
    // counts as not yet painted.
    const auto colours = [&] {
        return std::atoi(guard_test::run_tool({"identify", "-format", "%k", shot.string()}).c_str());
    };
    // Every poll takes a new picture of the root window over the old one, so the loop follows the
    // painting and the last picture stays as the artefact.
    EXPECT_TRUE(quarn_test::wait_until(
        [&] {
            guard_test::run_tool({"import", "-window", "root", shot.string()});
            return colours() > 64;
        },
        std::chrono::seconds(30)))
        << shot << " has " << colours() << " colours";
    // 143 is 128 plus 15, the number of SIGTERM; a close from the window ends with 0 instead.
    EXPECT_EQ(client->terminate(), 143);
}

// Every process below `root`, each with its parent.
std::vector<std::pair<pid_t, pid_t>> descendants(pid_t root) {
    // A worklist walk that leaves `root` itself out of the result. With root 10, its child 11 and
    // grandchild 12, `pending` goes from {10} to {11} to {12}, and `found` gets (11, 10) and then
    // (12, 11).
    std::vector<std::pair<pid_t, pid_t>> found;
    std::vector<pid_t> pending = {root};
    while (!pending.empty()) {
        const pid_t parent = pending.back();
        pending.pop_back();
        std::error_code error;
        // The kernel lists children by the thread that started them, so reading only the main
        // thread would miss some. With the error code, a process that has already gone gives an
        // empty range instead of an exception.
        for (const auto& task :
             std::filesystem::directory_iterator("/proc/" + std::to_string(parent) + "/task", error)) {
            std::istringstream children(read_file(task.path() / "children"));
            for (pid_t child; children >> child;) {
                found.emplace_back(child, parent);
                pending.push_back(child);
            }
        }
    }
    return found;
}

// The kernel ends the name with a newline and cuts it to 15 characters, so callers must compare
// with both in mind.
std::string comm_of(pid_t pid) {
    return read_file("/proc/" + std::to_string(pid) + "/comm");
}

// Processes in the same mount namespace read the same link target. The result is empty when the
// link cannot be read.
std::string mount_namespace_of(pid_t pid) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/ns/mnt", error).string();
}

TEST_F(WholeClient, ThePageRunsInASandboxWithAMountNamespaceOfItsOwn) {
    auto client = launch();
    // The page's script ran, so its web process is up and working.
    ASSERT_TRUE(wait_for_request("/api/v1/page-loaded")) << log() << client->err();
    pid_t web_process = -1;
    bool under_bwrap = false;
    const auto tree = descendants(client->pid());
    for (const auto& [pid, parent] : tree) {
        if (comm_of(pid) != "WebKitWebProces\n")
            continue;
        web_process = pid;
        // Climbs from the web process to the client through the recorded pairs. With client 10,
        // bwrap 20 and web process 30, `above` starts at 20, which matches, then the pair (20, 10)
        // moves it to 10 and the loop ends. The break keeps end() from being dereferenced.
        for (pid_t above = parent; above != client->pid();) {
            under_bwrap = under_bwrap || comm_of(above) == "bwrap\n";
            const auto link =
                std::find_if(tree.begin(), tree.end(), [above](const auto& p) { return p.first == above; });
            if (link == tree.end())
                break;
            above = link->second;
        }
    }
    ASSERT_GT(web_process, 0);
    EXPECT_TRUE(under_bwrap);
    const std::string own = mount_namespace_of(client->pid());
    ASSERT_FALSE(own.empty());
    EXPECT_NE(mount_namespace_of(web_process), own);
    EXPECT_EQ(client->terminate(), 143);
}

TEST_F(WholeClient, LinesTheServiceWritesWhileStartingAreLoggedDuringTheHealthWait) {
    // The delay of 3000 ms holds the health check open long enough for output to arrive during it.
    // The standard output value has two lines, and each must become a log entry of its own.
    auto client = launch(client_program, {{"STANDIN_LISTEN_DELAY_MS", "3000"},
                                          {"STANDIN_STARTUP_STDOUT", "warming up\ncaches ready"},
                                          {"STANDIN_STARTUP_STDERR", "config: using defaults"}});
    ASSERT_TRUE(wait_for_log("main window opened")) << log() << client->err();
    const std::string started = log();
    const auto spawned = started.find("quarn sidecar spawned");
    const auto passed = started.find("local service health check passed");
    for (const std::string line : {"info  sidecar.stdout warming up\n", "info  sidecar.stdout caches ready\n",
                                   "warn  sidecar.stderr config: using defaults\n"}) {
        const auto at = started.find(line);
        ASSERT_NE(at, std::string::npos) << line << started;
        // Offsets in the log stand for time: a line between the two marks was logged during the
        // wait, not held back until the check had passed.
        EXPECT_GT(at, spawned) << line << started;
        EXPECT_LT(at, passed) << line << started;
    }
    EXPECT_EQ(client->terminate(), 143);
}

TEST_F(WholeClient, AFailingHealthCheckStopsTheServiceBeforeTheBoxAndEndsWithStatusOne) {
    // An HTTP/1.0 status line never passes the check: the client waits out
    // its whole limit of 20 seconds.
    auto client = launch(client_program, {{"STANDIN_HEALTH", "http1.0"}});
    ASSERT_TRUE(wait_for_log("quarn stand-in listening on")) << log() << client->err();
    const pid_t service = service_pid(client->pid());
    ASSERT_TRUE(service_alive(service));
    const std::string message = "本地服务未能在 20 秒内启动（" + service_address() + "）";

    // The limit of 60 seconds leaves room beyond the 20 the client itself waits.
    ASSERT_TRUE(wait_for_log("error shell startup failed: ", std::chrono::seconds(60)))
        << log() << client->err();
    const std::string box = window_titled("Quarn 启动失败");
    ASSERT_FALSE(box.empty()) << log() << client->err();
    // Killed and reaped before the box came up.
    EXPECT_FALSE(service_alive(service));
    EXPECT_TRUE(visible_windows("^Quarn$").empty());

    // The box says what the standard error and the log say.
    const std::string err = client->err();
    const std::string report = "Quarn client startup failed: ";
    const auto reported = err.find(report);
    ASSERT_NE(reported, std::string::npos) << err;
    // Cuts out the rest of the line after the prefix, so extra text on that line fails the
    // comparison. The prefix has 29 characters: found at 0 with the newline at 69, it gives
    // substr(29, 40).
    EXPECT_EQ(err.substr(reported + report.size(), err.find('\n', reported) - reported - report.size()),
              message);
    const std::string failed = log();
    const auto first = failed.find("error shell local service startup failed: " + message + "\n");
    const auto second = failed.find("error shell startup failed: " + message + "\n");
    ASSERT_NE(first, std::string::npos) << failed;
    ASSERT_NE(second, std::string::npos) << failed;
    EXPECT_LT(first, second);
    // Polled afresh because the exit may be logged later than the text in `failed`. Signal 9 is
    // SIGKILL.
    EXPECT_TRUE(wait_for_log("exited: code=none signal=9")) << log();

    // A wait of zero only peeks: no status yet means that the client is still running behind its
    // box.
    EXPECT_FALSE(client->wait_for_exit(std::chrono::milliseconds(0)));
    press(box, {"Return"});
    EXPECT_EQ(client->wait_for_exit(), 1) << client->err();
    // The handle was never handed on, so shutdown has nothing to stop.
    EXPECT_FALSE(logged("stopping sidecar"));
}

TEST_F(WholeClient, AMissingServiceIsReportedInABoxAndEndsWithStatusOne) {
    // A copy of the client alone in a directory has no service beside it.
    const auto lonely = session.home() / "lonely" / "quarn-client";
    std::filesystem::create_directories(lonely.parent_path());
    std::filesystem::copy_file(client_program, lonely);

    auto client = launch(lonely);
    const std::string box = window_titled("^Quarn 启动失败$");
    ASSERT_FALSE(box.empty()) << log() << client->err();
    // Only the fixed start of the message is compared; the reason after the colon is left open.
    EXPECT_NE(client->err().find("Quarn client startup failed: 无法启动本地服务："), std::string::npos)
        << client->err();
    EXPECT_TRUE(logged("error shell startup failed: 无法启动本地服务："));
    EXPECT_TRUE(visible_windows("^Quarn$").empty());
    EXPECT_FALSE(client->wait_for_exit(std::chrono::milliseconds(300)));

    press(box, {"Return"});
    EXPECT_EQ(client->wait_for_exit(), 1) << client->err();
}

TEST_F(WholeClient, TerminationSignalStopsTheServiceLikeAClose) {
    auto client = launch();
    ASSERT_TRUE(wait_for_log("main window opened")) << log() << client->err();
    const pid_t service = service_pid(client->pid());
    ASSERT_TRUE(service_alive(service));
    EXPECT_EQ(client->terminate(), 143);
    EXPECT_TRUE(logged("info  shell received SIGTERM, shutting down"));
    // Checked without polling, so the service must be gone by the time the client's exit is seen.
    EXPECT_FALSE(service_alive(service));
}

TEST_F(WholeClient, AnUncreatableDataDirectoryIsLoggedAndTheWindowStillOpens) {
    // A regular file where the application's data directory must go stops
    // even root from creating it.
    std::filesystem::create_directories(session.data_home());
    // The temporary stream closes at the end of the statement, so the file is in place before the
    // client starts.
    std::ofstream(session.data_home() / "app.quarn.client") << "in the way";
    auto client = launch();
    ASSERT_TRUE(wait_for_log("main window opened")) << log() << client->err();
    EXPECT_TRUE(logged("warn  shell failed to create webview data directory " +
                       (session.data_home() / "app.quarn.client" / "webview-v2").string() + ": "));
    EXPECT_FALSE(window_titled("^Quarn$").empty());
    EXPECT_EQ(client->terminate(), 143);
}

TEST_F(WholeClient, AServiceThatExitsByItselfIsRecordedAndTheClientStaysOpen) {
    // Long enough for the start to finish first on a busy machine.
    auto client = launch(client_program, {{"STANDIN_EXIT_AFTER_MS", "4000"}, {"STANDIN_EXIT_CODE", "3"}});
    ASSERT_TRUE(wait_for_log("main window opened")) << log() << client->err();
    ASSERT_TRUE(wait_for_log("exited: code=3 signal=none")) << log() << client->err();
    // Still no exit status 300 ms after the service's end was logged, so the client did not follow
    // it.
    EXPECT_FALSE(client->wait_for_exit(std::chrono::milliseconds(300)));
    EXPECT_EQ(client->terminate(), 143);
}

TEST_F(WholeClient, TheServiceDoesNotOutliveAClientKilledOutright) {
    auto client = launch();
    ASSERT_TRUE(wait_for_log("main window opened")) << log() << client->err();
    const pid_t service = service_pid(client->pid());
    ASSERT_TRUE(service_alive(service));
    // SIGKILL cannot be caught, so none of the client's own shutdown code runs. That is why the
    // service's end is polled for below instead of being expected at once.
    kill(client->pid(), SIGKILL);
    client->wait_for_exit();
    EXPECT_TRUE(quarn_test::wait_until([&] { return !service_alive(service); }));
}

} // namespace
