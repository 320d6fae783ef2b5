#include "process/spawn.h"

#include "collected_output.h"
#include "deadline.h"
#include "shell_script.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace platform::process;

namespace {

using process_test::shell;

// The PIDs a script prints, one a line, until it prints "ready"; each held
// as a pidfd so that its end can be watched without a reused PID in the way.
std::vector<int> announced_processes(OutputEvents& events) {
    std::vector<int> pidfds;
    while (auto event = events.next()) {
        const auto* line = std::get_if<StdoutLine>(&*event);
        if (!line || line->bytes == "ready\n")
            break;
        pidfds.push_back(static_cast<int>(::syscall(SYS_pidfd_open, std::stoi(line->bytes), 0)));
    }
    return pidfds;
}

// Whether the process behind `pidfd` has ended (a zombie has) before the
// scaled limit.
bool ends_in_time(int pidfd) {
    pollfd watch{pidfd, POLLIN, 0};
    return ::poll(&watch, 1, static_cast<int>(quarn_test::scaled(std::chrono::seconds(10)).count())) == 1;
}

void expect_all_end(const std::vector<int>& pidfds) {
    for (size_t i = 0; i < pidfds.size(); ++i) {
        ASSERT_GE(pidfds[i], 0) << "process " << i;
        EXPECT_TRUE(ends_in_time(pidfds[i])) << "process " << i << " is still running";
        ::close(pidfds[i]);
    }
}

// A child with helpers of its own: one in its group, one that left the group
// through setsid, and one orphaned by a subshell that also left the group.
constexpr auto tree_script = "echo $$; sleep 300 & echo $!; setsid sleep 300 & echo $!; "
                             "(setsid sleep 300 & echo $!); echo ready; wait";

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

TEST(ChildLifetime, KillEndsTheChildAndEveryProcessItStarted) {
    auto spawned = spawn(shell(tree_script));
    ASSERT_TRUE(spawned);
    const auto processes = announced_processes(spawned->events);
    ASSERT_EQ(processes.size(), 4u);
    // The child leads a process group of its own.
    EXPECT_EQ(::getpgid(spawned->process.pid()), spawned->process.pid());
    EXPECT_NE(::getpgid(spawned->process.pid()), ::getpgrp());

    auto killed = spawned->process.kill();
    ASSERT_TRUE(killed);
    EXPECT_EQ(*killed, (ExitRecord{std::nullopt, SIGKILL}));
    expect_all_end(processes);
    const auto output = collect(spawned->events);
    EXPECT_TRUE(output.ended);
    EXPECT_EQ(output.exits, (std::vector<ExitRecord>{{std::nullopt, SIGKILL}}));
}

TEST(ChildLifetime, EveryProcessTheChildStartedEndsWhenItsParentIsKilled) {
    SpawnOptions options;
    options.program = SPAWNER_HELPER;
    options.args = {tree_script};
    auto parent = spawn(options);
    ASSERT_TRUE(parent) << parent.error().message();
    const auto processes = announced_processes(parent->events);
    ASSERT_EQ(processes.size(), 4u);

    // SIGKILL to the parent alone: its own handle on the tree never runs.
    ASSERT_EQ(::kill(parent->process.pid(), SIGKILL), 0);
    expect_all_end(processes);
}

TEST(ChildLifetime, TheGuardianKeepsNoneOfThisProgramsDescriptors) {
    // An inheritable copy of a socket, as a bus connection would be.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    auto spawned = spawn(shell("exec sleep 300"));
    ASSERT_TRUE(spawned);
    struct stat ours {};
    ASSERT_EQ(::fstat(pair[0], &ours), 0);
    const auto fds = std::filesystem::path("/proc") / std::to_string(spawned->process.tree_root()) / "fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds)) {
        struct stat theirs {};
        if (::stat(entry.path().c_str(), &theirs) == 0) {
            EXPECT_FALSE(theirs.st_dev == ours.st_dev && theirs.st_ino == ours.st_ino) << entry.path();
        }
    }
    ::close(pair[0]);
    ::close(pair[1]);
    EXPECT_TRUE(spawned->process.kill());
}
