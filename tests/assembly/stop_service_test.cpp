/*
 * Drives stop_service through a real application and real child processes: with no state
 * registered, with an empty slot, from two threads at once, and after a holder of the state has
 * thrown. The calls run inside the setup callback, which records process ids; most checks wait
 * until the application has ended and its log can be read.
 */
#include "client_log_fixture.h"
#include "client_state.h"
#include "desktop_session.h"
#include "page_probe.h"
#include "process/spawn.h"
#include "shell/application_builder.h"
#include "stop_service.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <thread>

using platform::shell::Application;

namespace {

// Returns -1 both when the spawn fails and when the state does not accept the process. The sleep
// of 600 seconds is far longer than the test, so a child that is gone was stopped and did not
// simply finish. The pid is read before the process is handed to store.
pid_t start_sleeper(quarn::ClientState& state) {
    platform::process::SpawnOptions options;
    options.program = "/bin/sleep";
    options.args = {"600"};
    auto spawned = platform::process::spawn(options);
    if (!spawned)
        return -1;
    const pid_t pid = spawned->process.pid();
    return state.store(spawned->process) ? pid : -1;
}

// Signal 0 only checks that the process exists. A killed child that nobody has waited for still
// exists as a zombie, so false here also means it was reaped.
bool running(pid_t pid) { return kill(pid, 0) == 0; }

size_t count(const std::string& text, const std::string& part) {
    size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

// One application, so that its state can be seen before and after the
// client's state is registered.
TEST(StopService, KillsOnceAndDoesNothingWithoutAUsableState) {
    quarn_test::DesktopSession session;
    quarn_test::TempDir workdir;
    const auto log_file = workdir.path() / "logs" / "client.log";
    pid_t stopped = -1, kept = -1;
    bool was_running = false;

    platform::shell::ApplicationBuilder builder;
    builder.manage<quarn::ClientLogger>(client_log_test::logger_in(workdir.path()));
    builder.on_setup([&](Application& app) {
        quarn::stop_service(app); // nothing registered yet

        app.manage<quarn::ClientState>();
        auto& state = app.state<quarn::ClientState>();
        quarn::stop_service(app); // an empty slot

        stopped = start_sleeper(state);
        // The check for a positive pid matters, since kill with -1 addresses every process the
        // caller may signal.
        was_running = stopped > 0 && running(stopped);
        std::thread racing([&] { quarn::stop_service(app); });
        quarn::stop_service(app);
        // Both calls must be over before the next sleeper is stored, or the slower one could stop
        // that one instead.
        racing.join();

        // A holder that left by an exception damages the lock for good.
        kept = start_sleeper(state);
        try {
            state.with_child([](quarn::ClientState::Slot&) { throw std::runtime_error("holder failed"); });
        } catch (const std::runtime_error&) {
        }
        quarn::stop_service(app);
        app.request_exit(0);
    });
    auto app = builder.build(quarn_test::test_manifest());
    ASSERT_TRUE(app);
    ASSERT_EQ(app->run(), 0);

    ASSERT_TRUE(was_running);
    EXPECT_FALSE(running(stopped)) << "killed and reaped";
    // Of the five calls above, just one may have logged a stop.
    EXPECT_EQ(count(client_log_test::read_file(log_file), "info  sidecar stopping sidecar"), 1u);

    // Ends the test before the final kill if the pid is -1.
    ASSERT_GT(kept, 0);
    EXPECT_TRUE(running(kept)) << "a damaged state stops nothing";
    kill(kept, SIGKILL);
}

} // namespace
