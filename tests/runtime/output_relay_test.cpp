/*
 * Sends the output of real shell children through start_output_relay() and checks both places
 * where it ends up: the client log and the echo descriptor. The fixture puts both in a temporary
 * directory. A test gets a child from start(), waits in relay() until the events have ended, and
 * only then compares records(), all_records() and echoed(). That order matters because the relay
 * works on a thread of its own. The two streams may interleave freely, so order is checked per
 * stream, with the exit last.
 */
#include "runtime/output_relay.h"

#include "process/spawn.h"

#include "deadline.h"
#include "file_text.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace quarn;
using namespace platform::process;

namespace {

// A client log in a temporary working directory, and a file standing in for
// standard error.
class OutputRelay : public testing::Test {
  protected:
    void SetUp() override {
        ::setenv("HOME", m_dir.path().c_str(), 1);
        ::setenv("QUARN_WORKDIR", m_dir.path().c_str(), 1);
        // The variables above have to be set before the logger starts, for its files to land in
        // the temporary directory. This is why m_logger is an optional that is filled here.
        m_logger.emplace(ClientLogger::initialize());
        m_echo = ::open((m_dir.path() / "stderr").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        ASSERT_GE(m_echo, 0);
    }
    void TearDown() override { ::close(m_echo); }

    // Relays the service's output until it ends.
    void relay(SpawnedProcess& spawned) {
        // Only the events are moved out; the process handle stays with the caller.
        const auto progress = start_output_relay(std::move(spawned.events), *m_logger, m_echo);
        // Waiting here also makes sure that the relay is done with m_echo before TearDown() closes
        // it.
        ASSERT_TRUE(progress->wait_until_ended(deadline()));
    }

    static std::chrono::steady_clock::time_point deadline() {
        return std::chrono::steady_clock::now() + quarn_test::scaled(std::chrono::seconds(30));
    }

    const std::filesystem::path& dir() const { return m_dir.path(); }

    // "level target message" of the records from `target`s starting with
    // "sidecar", without their time.
    std::vector<std::string> records(const std::string& target) const {
        std::vector<std::string> found;
        for (const auto& record : all_records()) {
            std::istringstream fields(record);
            std::string level, record_target;
            // Extraction skips runs of blanks, so "info  sidecar.stdout ready" yields "info" and
            // "sidecar.stdout" despite the double blank.
            fields >> level >> record_target;
            // Compares the whole target, so asking for "sidecar" does not also return
            // "sidecar.stdout" records.
            if (record_target == target)
                found.push_back(record);
        }
        return found;
    }

    std::vector<std::string> all_records() const {
        std::ifstream log(m_logger->logs_dir() / "client.log");
        std::vector<std::string> found;
        // The first 24 characters of each line, which hold the time, are cut off. A shorter line
        // would make substr() throw std::out_of_range.
        for (std::string line; std::getline(log, line);)
            found.push_back(line.substr(24));
        return found;
    }

    std::string echoed() const { return quarn_test::read_file(m_dir.path() / "stderr"); }

    quarn_test::TempDir m_dir;
    std::optional<ClientLogger> m_logger;

  private:
    int m_echo = -1;
};

SpawnedProcess start(const std::string& script) {
    SpawnOptions options;
    options.program = "/bin/sh";
    options.args = {"-c", script};
    auto spawned = spawn(options);
    EXPECT_TRUE(spawned) << spawned.error().message();
    return std::move(*spawned);
}

} // namespace

TEST_F(OutputRelay, LogsAndEchoesEveryLineAndTheExit) {
    // printf turns \377 into the byte 0xFF, which is never valid in UTF-8, so log and echo both
    // show U+FFFD in its place.
    auto spawned = start("printf 'ready\\n'; printf 'careful\\n' >&2; printf 'bad \\377 byte\\n'; "
                         "printf 'tail'; exit 3");
    relay(spawned);
    EXPECT_EQ(records("sidecar.stdout"),
              (std::vector<std::string>{"info  sidecar.stdout ready", "info  sidecar.stdout bad \uFFFD byte",
                                        "info  sidecar.stdout tail"}));
    EXPECT_EQ(records("sidecar.stderr"), (std::vector<std::string>{"warn  sidecar.stderr careful"}));
    EXPECT_EQ(records("sidecar"), (std::vector<std::string>{"info  sidecar exited: code=3 signal=none"}));

    // The standard error line may come anywhere among the others.
    std::string echo = echoed();
    // The echo writes a line with its own ending and adds a newline, hence "careful\n\n". "tail"
    // came without an ending and gets just the added one.
    const size_t careful = echo.find("[quarn] careful\n\n");
    ASSERT_NE(careful, std::string::npos) << echo;
    // With the standard error line taken out, the rest has one possible order and can be compared
    // as a whole.
    echo.erase(careful, std::string("[quarn] careful\n\n").size());
    EXPECT_EQ(
        echo,
        "[quarn] ready\n\n[quarn] bad \uFFFD byte\n\n[quarn] tail\n[quarn] exited: code=3 signal=none\n");
}

TEST_F(OutputRelay, ACarriageReturnEndsALineWhenNoLineFeedFollows) {
    auto spawned = start("printf 'progress\\r'");
    relay(spawned);
    EXPECT_EQ(records("sidecar.stdout"), (std::vector<std::string>{"info  sidecar.stdout progress"}));
    // The log drops the carriage return, while the echo keeps it and adds its newline:
    // "progress\r\n".
    EXPECT_EQ(echoed(), "[quarn] progress\r\n[quarn] exited: code=0 signal=none\n");
}

TEST_F(OutputRelay, AKilledServiceShowsSignalNine) {
    auto spawned = start("exec sleep 300");
    // The child is killed before the relay starts, so the relay has to report an exit that
    // happened earlier.
    ASSERT_TRUE(spawned.process.kill());
    relay(spawned);
    EXPECT_EQ(records("sidecar"), (std::vector<std::string>{"info  sidecar exited: code=none signal=9"}));
    EXPECT_EQ(echoed(), "[quarn] exited: code=none signal=9\n");
}

TEST_F(OutputRelay, RelaysBothStreamsWhole) {
    // Enough lines on both streams to fill either pipe many times over.
    auto spawned = start("seq 1 30000 >&2 & seq 1 30000; wait");
    relay(spawned);
    std::vector<std::string> expected_out, expected_err;
    for (int i = 1; i <= 30000; ++i) {
        expected_out.push_back("info  sidecar.stdout " + std::to_string(i));
        expected_err.push_back("warn  sidecar.stderr " + std::to_string(i));
    }
    EXPECT_EQ(records("sidecar.stdout"), expected_out);
    EXPECT_EQ(records("sidecar.stderr"), expected_err);
    const auto all = all_records();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), "info  sidecar exited: code=0 signal=none");
}

TEST_F(OutputRelay, TheExitComesAfterTheLastLineOfAPipeAChildKeptOpen) {
    // The service is gone long before the child it left holding standard
    // error writes its line.
    auto spawned = start("(sleep 0.5; echo late >&2) & echo gone");
    relay(spawned);
    const auto all = all_records();
    ASSERT_GE(all.size(), 3u);
    // The shell's exit came first in time but must be logged last, after "late".
    EXPECT_EQ(all[all.size() - 2], "warn  sidecar.stderr late");
    EXPECT_EQ(all.back(), "info  sidecar exited: code=0 signal=none");
}

TEST_F(OutputRelay, AServiceWaitsInItsWritesWhileALineIsBeingHandled) {
    // The echo goes into a pipe that nobody reads yet, so the relay stays
    // inside the handling of one line; the service must then wait too.
    int echo_pipe[2];
    ASSERT_EQ(::pipe2(echo_pipe, O_CLOEXEC), 0);
    const auto finished = dir() / "finished";
    // The numbers make up about 1.3 MB, far more than the pipes can hold (64 KiB each by default
    // on Linux), so `touch` cannot run until the relay moves on.
    auto spawned = start("seq 1 200000; touch '" + finished.string() + "'");
    const auto progress = start_output_relay(std::move(spawned.events), *m_logger, echo_pipe[1]);
    // A negative check: the file must still be absent after a full second.
    EXPECT_FALSE(
        quarn_test::wait_until([&] { return std::filesystem::exists(finished); }, std::chrono::seconds(1)));

    std::string echoed;
    // From here on the echo pipe is drained, which lets the relay and then the service continue.
    // The loop ends when read() returns 0, after the write end has been closed.
    std::thread reader([&] {
        char buffer[65536];
        for (ssize_t got; (got = ::read(echo_pipe[0], buffer, sizeof buffer)) > 0;)
            echoed.append(buffer, static_cast<size_t>(got));
    });
    const bool ended = progress->wait_until_ended(deadline());
    ::close(echo_pipe[1]);
    // Joined before the ASSERT below, since leaving the test with a joinable thread would
    // terminate the program.
    reader.join();
    ::close(echo_pipe[0]);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(std::filesystem::exists(finished));
    std::string expected;
    for (int i = 1; i <= 200000; ++i)
        expected += "[quarn] " + std::to_string(i) + "\n\n";
    expected += "[quarn] exited: code=0 signal=none\n";
    EXPECT_EQ(echoed, expected);
}

TEST_F(OutputRelay, ALineOfSeveralMebibytesComesInPiecesOfAtMostOneMebibyte) {
    // Three-byte characters behind two ASCII bytes, so that 1 MiB falls
    // inside a character.
    std::string line = "ab";
    // The line is 2 + 1,200,000 × 3 = 3,600,002 bytes long.
    for (int i = 0; i < 1200000; ++i)
        line += "\xE2\x82\xAC";
    // Passed through a file, because Linux does not accept a single argument of this size.
    const auto fixture = dir() / "long-line";
    std::ofstream(fixture, std::ios::binary) << line << "\nafter\n";
    auto spawned = start("cat '" + fixture.string() + "'");
    relay(spawned);

    const std::string prefix = "info  sidecar.stdout ";
    const auto found = records("sidecar.stdout");
    // Four pieces of the long line, then "after".
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found.back(), prefix + "after");
    std::string joined, echo;
    for (size_t i = 0; i + 1 < found.size(); ++i) {
        const std::string piece = found[i].substr(prefix.size());
        // Piece 3 is the last one and also carried the line's newline, which the log leaves out;
        // the extra 1 counts it towards the limit.
        EXPECT_LE(piece.size() + (i == 3 ? 1 : 0), 1u << 20);
        joined += piece;
        // Only the last piece has a newline of its own besides the one added by the echo.
        echo += "[quarn] " + piece + (i == 3 ? "\n\n" : "\n");
    }
    // Cut before the character that would cross 1 MiB.
    EXPECT_EQ(found[0].size() - prefix.size(), (1u << 20) - 2);
    EXPECT_EQ(joined, line);
    EXPECT_EQ(echoed(), echo + "[quarn] after\n\n[quarn] exited: code=0 signal=none\n");
}
