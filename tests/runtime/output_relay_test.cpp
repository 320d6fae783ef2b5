#include "runtime/output_relay.h"

#include "process/spawn.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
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
        m_logger.emplace(ClientLogger::initialize());
        m_echo = ::open((m_dir.path() / "stderr").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        ASSERT_GE(m_echo, 0);
    }
    void TearDown() override { ::close(m_echo); }

    void relay(SpawnedProcess& spawned) { relay_output(std::move(spawned.events), *m_logger, m_echo); }

    // "level target message" of the records from `target`s starting with
    // "sidecar", without their time.
    std::vector<std::string> records(const std::string& target) const {
        std::ifstream log(m_logger->logs_dir() / "client.log");
        std::vector<std::string> found;
        for (std::string line; std::getline(log, line);) {
            const std::string record = line.substr(24);
            std::istringstream fields(record);
            std::string level, record_target;
            fields >> level >> record_target;
            if (record_target == target)
                found.push_back(record);
        }
        return found;
    }

    std::string echoed() const {
        std::ifstream file(m_dir.path() / "stderr", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

  private:
    quarn_test::TempDir m_dir;
    std::optional<ClientLogger> m_logger;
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
    const size_t careful = echo.find("[quarn] careful\n\n");
    ASSERT_NE(careful, std::string::npos) << echo;
    echo.erase(careful, std::string("[quarn] careful\n\n").size());
    EXPECT_EQ(
        echo,
        "[quarn] ready\n\n[quarn] bad \uFFFD byte\n\n[quarn] tail\n[quarn] exited: code=3 signal=none\n");
}

TEST_F(OutputRelay, ACarriageReturnEndsALineWhenNoLineFeedFollows) {
    auto spawned = start("printf 'progress\\r'");
    relay(spawned);
    EXPECT_EQ(records("sidecar.stdout"), (std::vector<std::string>{"info  sidecar.stdout progress"}));
    EXPECT_EQ(echoed(), "[quarn] progress\r\n[quarn] exited: code=0 signal=none\n");
}

TEST_F(OutputRelay, AKilledServiceShowsSignalNine) {
    auto spawned = start("exec sleep 300");
    ASSERT_TRUE(spawned.process.kill());
    relay(spawned);
    EXPECT_EQ(records("sidecar"), (std::vector<std::string>{"info  sidecar exited: code=none signal=9"}));
    EXPECT_EQ(echoed(), "[quarn] exited: code=none signal=9\n");
}
