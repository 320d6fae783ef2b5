/*
 * Runs real children through spawn() and checks what comes back: output lines, exit records, start
 * errors, and the arguments, environment and descriptors a child gets. Tests that follow a child
 * to its end drain spawned->events with collect() and compare whole vectors of lines. Tests whose
 * child would sleep for 300 seconds end it with process.kill(), which returns the exit record
 * itself. Watching the child and holding the process are separate: events can be dropped or handed
 * to a handler, and the process released, independently of each other.
 */
#include "process/spawn.h"

#include "collected_output.h"
#include "deadline.h"
#include "shell_script.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace platform::process;

using process_test::shell;

TEST(Spawn, ReportsEachStreamsLinesThenTheExitCode) {
    // The last piece of output has no newline. Lines keep their terminators, so the expected list
    // is "one\n", "two\n" and a bare "last", which is delivered when the stream ends.
    auto spawned = spawn(shell("printf 'one\\ntwo\\n'; printf 'oops\\n' >&2; printf 'last'; exit 3"));
    ASSERT_TRUE(spawned) << spawned.error().message();
    const auto output = collect(spawned->events);
    EXPECT_TRUE(output.ended);
    EXPECT_EQ(output.out, (std::vector<std::string>{"one\n", "two\n", "last"}));
    EXPECT_EQ(output.err, (std::vector<std::string>{"oops\n"}));
    EXPECT_TRUE(output.errors.empty());
    // An ASSERT, because exits[0] is read below and would be out of range on an empty vector.
    ASSERT_EQ(output.exits.size(), 1u);
    EXPECT_TRUE(output.termination_last);
    EXPECT_EQ(output.exits[0], (ExitRecord{3, std::nullopt}));
    // Collected once, by whoever came first: the handle sees the same record.
    auto again = spawned->process.kill();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, (ExitRecord{3, std::nullopt}));
}

TEST(Spawn, KillEndsTheProcessWithSignalNine) {
    // `exec` turns the shell itself into sleep. With sleep as a separate child, killing the shell
    // alone would leave the output pipe open for up to 300 seconds and collect() waiting for it.
    auto spawned = spawn(shell("echo started; exec sleep 300"));
    ASSERT_TRUE(spawned);
    // Taking one line first makes sure the script is already running when the kill comes.
    auto first = spawned->events.next();
    ASSERT_TRUE(first && std::holds_alternative<StdoutLine>(*first));
    auto killed = spawned->process.kill();
    ASSERT_TRUE(killed) << killed.error().message();
    // A record has either an exit code or a signal: death by signal 9 leaves the code empty.
    EXPECT_EQ(*killed, (ExitRecord{std::nullopt, 9}));
    // The record returned by kill() must also arrive, exactly once, as an event.
    const auto output = collect(spawned->events);
    ASSERT_EQ(output.exits.size(), 1u);
    EXPECT_EQ(output.exits[0], (ExitRecord{std::nullopt, 9}));
    EXPECT_TRUE(output.ended);
}

TEST(Spawn, ExecFailureCarriesTheSystemsReasonAndTheFailedCall) {
    quarn_test::TempDir dir;
    const auto not_executable = dir.path() / "plain-file";
    // The temporary stream closes the file at the end of the statement. Files created this way get
    // no execute permission, which is what makes the second case fail.
    std::ofstream(not_executable) << "data";
    const struct {
        std::filesystem::path program;
        std::string reason;
    } cases[] = {
        {dir.path() / "missing", "No such file or directory"},
        {not_executable, "Permission denied"},
        {dir.path(), "Permission denied"},
    };
    for (const auto& c : cases) {
        SpawnOptions options;
        options.program = c.program;
        auto spawned = spawn(options);
        ASSERT_FALSE(spawned) << c.program;
        // The message joins path and reason, as in ".../missing: No such file or directory", while
        // operation() names the call separately.
        EXPECT_EQ(spawned.error().message(), c.program.string() + ": " + c.reason);
        EXPECT_EQ(spawned.error().operation(), "execve");
    }
}

TEST(Spawn, RejectsArgumentsAndVariablesItCannotPass) {
    auto with_nul = shell("true");
    // The explicit length of 3 keeps the bytes after the NUL. Built from the literal alone, the
    // string would stop at "a" and be a valid argument.
    with_nul.args.push_back(std::string("a\0b", 3));
    EXPECT_FALSE(spawn(with_nul));
    auto bad_name = shell("true");
    // Environment entries have the form name=value, so the name "A=B" with value "c" would reach
    // the child as variable A holding "B=c".
    bad_name.env = {{"A=B", "c"}};
    EXPECT_FALSE(spawn(bad_name));
    EXPECT_FALSE(spawn(SpawnOptions{}));
}

TEST(Spawn, PassesArgumentsAndExtraVariablesOverTheInheritedEnvironment) {
    ::setenv("SPAWN_TEST_KEPT", "kept", 1);
    ::setenv("SPAWN_TEST_REPLACED", "old", 1);
    auto options =
        shell("printf '%s|%s|%s|%s\\n' \"$0\" \"$1\" \"$SPAWN_TEST_KEPT\" \"$SPAWN_TEST_REPLACED\"");
    // After `sh -c script`, the next argument becomes $0 and the one after it $1. "one two" coming
    // back as a single field shows that arguments are not split at blanks.
    options.args.insert(options.args.end(), {"zero", "one two"});
    // Only one variable is listed here, so SPAWN_TEST_KEPT can reach the child by inheritance
    // alone.
    options.env = {{"SPAWN_TEST_REPLACED", "new"}};
    auto spawned = spawn(options);
    ASSERT_TRUE(spawned);
    const auto output = collect(spawned->events);
    EXPECT_EQ(output.out, (std::vector<std::string>{"zero|one two|kept|new\n"}));
}

TEST(Spawn, ChildInheritsOnlyItsThreeStreams) {
    // A descriptor this process leaves inheritable must still not reach the child.
    const int leaked = ::fcntl(STDERR_FILENO, F_DUPFD, 60);
    // F_DUPFD gives the lowest free number from 60 up and leaves close-on-exec unset. It has to
    // stay open across spawn(), or the test would prove nothing.
    ASSERT_GE(leaked, 60);
    // `cd`, `echo` and the expansion of * all happen in the shell process, so the names listed are
    // the shell's own descriptors.
    auto spawned = spawn(shell("cd /proc/self/fd && echo *"));
    ::close(leaked);
    ASSERT_TRUE(spawned);
    const auto output = collect(spawned->events);
    ASSERT_EQ(output.out.size(), 1u);
    // The shell's own directory listing may hold one more descriptor of its own.
    EXPECT_TRUE(output.out[0] == "0 1 2\n" || output.out[0] == "0 1 2 3\n") << output.out[0];
}

TEST(Spawn, NullStreamsAndAnInheritedStream) {
    auto options = shell("cat; echo to-null >&2; echo done");
    // With null input `cat` reads end of file at once and the script goes on to print "done". On
    // an open, silent pipe it would wait.
    options.stdin_mode = Stdio::Null;
    options.stderr_mode = Stdio::Null;
    auto spawned = spawn(options);
    ASSERT_TRUE(spawned);
    const auto output = collect(spawned->events);
    EXPECT_EQ(output.out, (std::vector<std::string>{"done\n"}));
    EXPECT_TRUE(output.err.empty());
    ASSERT_EQ(output.exits.size(), 1u);
    EXPECT_EQ(output.exits[0].code, 0);
}

TEST(Spawn, ReleaseLetsTheChildRunOnAndClosesItsInput) {
    // `cat` only ends when its standard input closes; the exit code shows
    // that nothing killed it.
    auto spawned = spawn(shell("cat; echo input-closed; exit 5"));
    ASSERT_TRUE(spawned);
    spawned->process.release();
    // The events stay usable after release() and still deliver the last line and the exit code.
    const auto output = collect(spawned->events);
    EXPECT_EQ(output.out, (std::vector<std::string>{"input-closed\n"}));
    ASSERT_EQ(output.exits.size(), 1u);
    EXPECT_EQ(output.exits[0], (ExitRecord{5, std::nullopt}));
}

TEST(Spawn, ChildNobodyListensToIsNeverStalledInItsWrites) {
    quarn_test::TempDir dir;
    const auto finished = dir.path() / "finished";
    // Far more than a pipe holds, and then a sign of life.
    auto spawned = spawn(shell("head -c 4000000 /dev/zero | tr '\\0' 'x' | fold -w 100; touch '" +
                               finished.string() + "'; exec sleep 300"));
    ASSERT_TRUE(spawned);
    { auto dropped = std::move(spawned->events); }
    // `touch` runs only once the pipeline has ended, so the file shows that no write stayed
    // blocked after the events were destroyed in the block above.
    EXPECT_TRUE(quarn_test::wait_until([&] { return std::filesystem::exists(finished); }));
    EXPECT_TRUE(spawned->process.kill());
}

// The watcher reads a line as soon as the child writes it and keeps it until
// someone takes it. A handler handed over after that gets it while the child
// runs on, not only with the child's next event.
TEST(Spawn, AHandlerHandedOverLateGetsTheLineThatWaitedForIt) {
    quarn_test::TempDir dir;
    const auto written = dir.path() / "written";
    auto spawned = spawn(shell("echo first; touch '" + written.string() + "'; exec sleep 300"));
    ASSERT_TRUE(spawned);
    // The file appears after `echo` has returned, so the line is in the pipe by then.
    ASSERT_TRUE(quarn_test::wait_until([&] { return std::filesystem::exists(written); }));
    // Time for the watcher to read the line.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    struct Seen {
        std::mutex lock;
        std::vector<std::string> lines;
    };
    // Shared ownership, captured by value in the handler, keeps the lock and the lines alive for a
    // handler that still runs after the test body has returned.
    const auto seen = std::make_shared<Seen>();
    std::move(spawned->events).handle_on_reader([seen](OutputEvent event) {
        if (const auto* line = std::get_if<StdoutLine>(&event)) {
            // The handler runs on the reader's thread while the test polls the same vector.
            std::lock_guard hold(seen->lock);
            seen->lines.push_back(line->bytes);
        }
    });
    EXPECT_TRUE(quarn_test::wait_until([&] {
        std::lock_guard hold(seen->lock);
        return seen->lines == std::vector<std::string>{"first\n"};
    }));
    EXPECT_TRUE(spawned->process.kill());
}
