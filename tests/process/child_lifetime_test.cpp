#include "process/spawn.h"

#include "collected_output.h"
#include "deadline.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <poll.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace platform::process;

namespace {

SpawnOptions shell(std::string script) {
    SpawnOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", std::move(script)};
    return options;
}

pid_t first_line_as_pid(OutputEvents& events) {
    auto event = events.next();
    if (!event || !std::holds_alternative<StdoutLine>(*event))
        return -1;
    return static_cast<pid_t>(std::stol(std::get<StdoutLine>(*event).bytes));
}

// Whether the process behind `pidfd` has ended before the scaled limit.
bool ends_in_time(int pidfd) {
    pollfd watch{pidfd, POLLIN, 0};
    return ::poll(&watch, 1, static_cast<int>(quarn_test::scaled(std::chrono::seconds(10)).count())) == 1;
}

} // namespace

TEST(ChildLifetime, ChildOutlivesTheThreadThatAskedForIt) {
    std::optional<SpawnedProcess> spawned;
    pid_t asking_thread = 0;
    std::thread asker([&] {
        asking_thread = static_cast<pid_t>(::syscall(SYS_gettid));
        auto result = spawn(shell("exec sleep 300"));
        if (result)
            spawned.emplace(std::move(*result));
    });
    asker.join();
    ASSERT_TRUE(spawned);
    // Once the thread is gone from the kernel's list, any death signal tied
    // to it has been sent.
    const auto task = std::filesystem::path("/proc/self/task") / std::to_string(asking_thread);
    ASSERT_TRUE(quarn_test::wait_until([&] { return !std::filesystem::exists(task); }));
    // SIGTERM only shows in the exit record if no SIGKILL came first.
    ASSERT_EQ(::kill(spawned->process.pid(), SIGTERM), 0);
    const auto output = collect(spawned->events);
    ASSERT_EQ(output.exits.size(), 1u);
    EXPECT_EQ(output.exits[0], (ExitRecord{std::nullopt, SIGTERM}));
}

TEST(ChildLifetime, ChildDiesWhenItsParentIsKilled) {
    SpawnOptions options;
    options.program = SPAWNER_HELPER;
    auto parent = spawn(options);
    ASSERT_TRUE(parent) << parent.error().message();
    const pid_t child = first_line_as_pid(parent->events);
    ASSERT_GT(child, 0);
    const int child_fd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    ASSERT_GE(child_fd, 0);

    auto killed = parent->process.kill();
    ASSERT_TRUE(killed);
    EXPECT_EQ(killed->signal, SIGKILL);
    EXPECT_TRUE(ends_in_time(child_fd));
    ::close(child_fd);
}

TEST(ChildLifetime, KillReturnsWhileAGrandchildHoldsThePipes) {
    auto spawned = spawn(shell("sleep 300 & echo $!; wait"));
    ASSERT_TRUE(spawned);
    const pid_t grandchild = first_line_as_pid(spawned->events);
    ASSERT_GT(grandchild, 0);
    const int grandchild_fd = static_cast<int>(::syscall(SYS_pidfd_open, grandchild, 0));
    ASSERT_GE(grandchild_fd, 0);

    auto killed = spawned->process.kill();
    ASSERT_TRUE(killed);
    EXPECT_EQ(*killed, (ExitRecord{std::nullopt, SIGKILL}));

    // The stream ends, with the termination, only once the pipes close.
    auto pending = spawned->events.next_until(std::chrono::steady_clock::now());
    EXPECT_EQ(pending.status, OutputEvents::Status::TimedOut);
    ::syscall(SYS_pidfd_send_signal, grandchild_fd, SIGKILL, nullptr, 0);
    const auto output = collect(spawned->events);
    EXPECT_TRUE(output.ended);
    ASSERT_EQ(output.exits.size(), 1u);
    EXPECT_EQ(output.exits[0], (ExitRecord{std::nullopt, SIGKILL}));
    ::close(grandchild_fd);
}
