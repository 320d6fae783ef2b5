/*
 * Starts programs as the local service and checks the start error, what the child is given, and
 * how the launcher and the health probe work together. The fixture gives each test its own home
 * directory and a free loopback address. The probe tests start `stand_in` on that address, run
 * wait_for_service() against it and then kill it. Its behaviour is varied through environment
 * variables, which it inherits from this process.
 */
#include "runtime/health_probe.h"
#include "runtime/loopback_address.h"
#include "runtime/service_launcher.h"

#include "../process/collected_output.h"
#include "deadline.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace quarn;
using namespace std::chrono_literals;

namespace {

const std::filesystem::path stand_in = STAND_IN;

class ServiceLauncher : public testing::Test {
  protected:
    void SetUp() override {
        ::setenv("HOME", m_home.path().c_str(), 1);
        auto address = free_loopback_addr();
        ASSERT_TRUE(address);
        m_address.emplace(*address);
    }
    const platform::SocketAddress& address() const { return *m_address; }

  private:
    quarn_test::TempDir m_home;
    // Filled in SetUp(), where a failure to find a free port can still fail the test.
    std::optional<platform::SocketAddress> m_address;
};

} // namespace

TEST_F(ServiceLauncher, AMissingServiceIsAStartFailureWithTheSystemsReason) {
    // The service is looked for under this name next to the running executable, so the expected
    // message is built from the same directory.
    const auto beside_us = std::filesystem::canonical("/proc/self/exe").parent_path() / "quarn";
    // A file with that name would be started, and the failure tested here would not happen.
    ASSERT_FALSE(std::filesystem::exists(beside_us));
    auto started = start_service(address(), std::nullopt);
    ASSERT_FALSE(started);
    // The launcher's own prefix is followed by the spawn error, which is the path and the system's
    // reason.
    EXPECT_EQ(started.error(), "无法启动本地服务：" + beside_us.string() + ": No such file or directory");
}

TEST_F(ServiceLauncher, GivesTheAddressAndOnlyAChangedSearchPath) {
    quarn_test::TempDir dir;
    const auto program = dir.path() / "quarn";
    // `$#` prints the number of arguments, so the leading "0" in the expected line shows that the
    // address is passed by variable only. The stream is closed at the end of the statement; Linux
    // refuses to execute a file that is still open for writing.
    std::ofstream(program) << "#!/bin/sh\necho \"$#|$QUARN_BIND|$PATH\"\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::string own_path = std::getenv("PATH");

    const struct {
        std::optional<std::string> search_path;
        // Without a search path the child must see this process's own PATH unchanged.
        std::string expected_path;
    } cases[] = {{"/opt/tool/bin:/usr/bin", "/opt/tool/bin:/usr/bin"}, {std::nullopt, own_path}};
    for (const auto& c : cases) {
        auto started = start_service_at(program, address(), c.search_path);
        ASSERT_TRUE(started) << started.error();
        const auto output = collect(started->events);
        EXPECT_EQ(output.out,
                  (std::vector<std::string>{"0|" + address().text() + "|" + c.expected_path + "\n"}));
    }
}

TEST_F(ServiceLauncher, TheStandInPassesTheProbeAndIsKilled) {
    auto started = start_service_at(stand_in, address(), std::nullopt);
    ASSERT_TRUE(started) << started.error();
    EXPECT_TRUE(wait_for_service(address(), quarn_test::scaled(20s)));
    auto killed = started->process.kill();
    ASSERT_TRUE(killed);
    // kill() reports how the child ended, so SIGKILL here also shows that it was still running
    // after the probe.
    EXPECT_EQ(killed->signal, SIGKILL);
}

TEST_F(ServiceLauncher, TheProbeWaitsForAStandInThatListensLate) {
    ::setenv("STANDIN_LISTEN_DELAY_MS", "1500", 1);
    // For the first 1.5 seconds nobody listens, so the probe has to get past failed attempts, well
    // within its limit.
    auto started = start_service_at(stand_in, address(), std::nullopt);
    ASSERT_TRUE(started) << started.error();
    EXPECT_TRUE(wait_for_service(address(), quarn_test::scaled(20s)));
    EXPECT_TRUE(started->process.kill());
}

TEST_F(ServiceLauncher, TheProbeRejectsTheStandInsWrongAnswers) {
    for (const char* variant : {"http1.0", "pretty", "other-service", "keep-open"}) {
        ::setenv("STANDIN_HEALTH", variant, 1);
        auto started = start_service_at(stand_in, address(), std::nullopt);
        ASSERT_TRUE(started) << started.error();
        // A wrong answer uses up the whole limit, so it is kept short here; the message below has
        // to name the same 2 seconds.
        const auto result = wait_for_service(address(), 2s);
        ASSERT_FALSE(result) << variant;
        EXPECT_EQ(result.error(), "本地服务未能在 2 秒内启动（" + address().text() + "）");
        // Each variant uses the same address, so the child has to be gone before the next one
        // starts.
        EXPECT_TRUE(started->process.kill());
    }
}
