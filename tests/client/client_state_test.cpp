#include "client_log_fixture.h"
#include "client_state.h"
#include "stop_service.h"

#include "process/spawn.h"
#include "runtime/output_relay.h"

#include "deadline.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace quarn;
using platform::process::ChildProcess;

namespace {

// A child that runs until it is killed.
ChildProcess start_sleeper() {
    platform::process::SpawnOptions options;
    options.program = "/bin/sleep";
    options.args = {"600"};
    options.stdin_mode = options.stdout_mode = options.stderr_mode = platform::process::Stdio::Null;
    auto spawned = platform::process::spawn(options);
    if (!spawned)
        throw std::runtime_error(spawned.error().message());
    return std::move(spawned->process);
}

bool is_running(pid_t pid) {
    return ::kill(pid, 0) == 0;
}

std::vector<std::string> sidecar_lines(const std::filesystem::path& workdir) {
    std::vector<std::string> lines;
    for (const auto& record : client_log_test::read_records(workdir / "logs" / "client.log"))
        if (record.target == "sidecar")
            lines.push_back(record.text);
    return lines;
}

} // namespace

// Storers and takers race; every handle ends up either taken (and killed by
// its taker) or replaced, which releases it and leaves its process running.
TEST(ClientState, ConcurrentStoresAndTakesLoseNoHandle) {
    ClientState state;
    constexpr int storers = 3, takers = 2, stores_each = 4;
    std::mutex record_lock;
    std::vector<pid_t> stored, taken;
    std::atomic<int> storers_left = storers;

    std::vector<std::thread> threads;
    for (int s = 0; s < storers; ++s)
        threads.emplace_back([&] {
            for (int i = 0; i < stores_each; ++i) {
                auto child = start_sleeper();
                const pid_t pid = child.pid();
                EXPECT_TRUE(state.store(child));
                std::lock_guard lock(record_lock);
                stored.push_back(pid);
            }
            --storers_left;
        });
    for (int t = 0; t < takers; ++t)
        threads.emplace_back([&] {
            bool last_round = false;
            while (!last_round) {
                last_round = storers_left == 0;
                std::optional<ChildProcess> child;
                EXPECT_TRUE(state.with_child([&](ClientState::Slot& slot) {
                    if (slot)
                        child.emplace(std::move(*slot));
                    slot.reset();
                }));
                if (!child) {
                    std::this_thread::yield();
                    continue;
                }
                const pid_t pid = child->pid();
                const auto ended = child->kill();
                EXPECT_TRUE(ended && ended->signal == SIGKILL);
                std::lock_guard lock(record_lock);
                taken.push_back(pid);
            }
        });
    for (auto& thread : threads)
        thread.join();

    ASSERT_EQ(stored.size(), size_t{storers * stores_each});
    EXPECT_FALSE(taken.empty());
    ASSERT_TRUE(state.with_child([](ClientState::Slot& slot) { EXPECT_FALSE(slot); }));
    for (const pid_t pid : taken)
        EXPECT_NE(std::find(stored.begin(), stored.end(), pid), stored.end());
    for (const pid_t pid : stored) {
        if (std::find(taken.begin(), taken.end(), pid) != taken.end())
            continue;
        EXPECT_TRUE(is_running(pid)) << "a replaced handle stopped its process";
        ::kill(pid, SIGKILL);
    }
}

// A holder that leaves by an exception damages the lock: nothing runs on the
// slot again, a store is refused and leaves its child with the caller, and
// stopping gives up without a word.
TEST(ClientState, AnExceptionInAHolderDamagesTheLockForGood) {
    quarn_test::TempDir dir;
    const auto logger = client_log_test::logger_in(dir.path());
    ClientState state;
    auto first = start_sleeper();
    const pid_t first_pid = first.pid();
    ASSERT_TRUE(state.store(first));

    EXPECT_THROW(state.with_child([](ClientState::Slot&) { throw std::runtime_error("broken off"); }),
                 std::runtime_error);

    bool ran = false;
    EXPECT_FALSE(state.with_child([&](ClientState::Slot&) { ran = true; }));
    EXPECT_FALSE(ran);
    auto second = start_sleeper();
    EXPECT_FALSE(state.store(second));
    EXPECT_TRUE(second.kill()) << "the refused child is no longer the caller's";

    stop_service(&state, logger);
    EXPECT_TRUE(is_running(first_pid));
    EXPECT_TRUE(sidecar_lines(dir.path()).empty());
    ::kill(first_pid, SIGKILL);
}

TEST(ClientState, StopKillsTheStoredServiceOnceAndIgnoresAMissingState) {
    quarn_test::TempDir dir;
    const auto logger = client_log_test::logger_in(dir.path());
    stop_service(nullptr, logger);

    ClientState state;
    auto child = start_sleeper();
    const pid_t pid = child.pid();
    ASSERT_TRUE(state.store(child));
    stop_service(&state, logger);
    // Reaped before stop_service returned: the pid is gone.
    EXPECT_FALSE(is_running(pid));
    stop_service(&state, logger);
    EXPECT_EQ(sidecar_lines(dir.path()), std::vector<std::string>{"stopping sidecar"});
}

// The client ends right after stopping the service. The relay may still be
// busy then (here it waits to echo a line into a full pipe, which is drained
// a moment later); the stop waits for it, so that the log says how the
// service ended.
TEST(ClientState, StopReturnsOnceTheRelayHasRecordedHowTheServiceEnded) {
    quarn_test::TempDir dir;
    const auto logger = client_log_test::logger_in(dir.path());
    int echo[2];
    ASSERT_EQ(::pipe2(echo, O_CLOEXEC | O_NONBLOCK), 0);
    while (::write(echo[1], "x", 1) == 1) {
    }
    ASSERT_EQ(::fcntl(echo[1], F_SETFL, 0), 0);

    platform::process::SpawnOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", "echo started; exec sleep 600"};
    auto spawned = platform::process::spawn(options);
    ASSERT_TRUE(spawned) << spawned.error().message();
    const auto relay = start_output_relay(std::move(spawned->events), logger, echo[1]);
    // Logged, and now waiting to echo it.
    ASSERT_TRUE(quarn_test::wait_until([&] {
        const auto records = client_log_test::read_records(dir.path() / "logs" / "client.log");
        return std::any_of(records.begin(), records.end(), [](const auto& r) { return r.text == "started"; });
    }));
    ClientState state;
    ASSERT_TRUE(state.store(spawned->process, relay));

    std::thread drain([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        char buffer[4096];
        while (::read(echo[0], buffer, sizeof buffer) > 0) {
        }
    });
    stop_service(&state, logger);
    EXPECT_EQ(sidecar_lines(dir.path()),
              (std::vector<std::string>{"stopping sidecar", "exited: code=none signal=9"}));
    ASSERT_TRUE(relay->wait_until_ended(std::chrono::steady_clock::now() +
                                        quarn_test::scaled(std::chrono::seconds(10))));
    ::close(echo[1]);
    drain.join();
    ::close(echo[0]);
}
