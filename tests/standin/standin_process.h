#pragma once

#include "temp_dir.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>

namespace standin_test {

// A port on 127.0.0.1 that was free a moment ago (bound to port 0, then
// released).
uint16_t free_port();

// The built stand-in, started with QUARN_BIND=127.0.0.1:<free port> in a
// fresh HOME and working directory, with no QUARN_ or STANDIN_ variable of
// the test's own environment. Its standard output and error are collected.
// The destructor kills it (by its PID) and reaps it if it still runs.
class StandinProcess {
  public:
    using Environment = std::map<std::string, std::string>;

    explicit StandinProcess(const Environment& extra = {});
    ~StandinProcess();
    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;

    uint16_t port() const { return m_port; }
    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }

    // Waits, with a scaled deadline, until the service said it listens.
    bool wait_until_listening();
    bool wait_for_stdout(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10));
    std::string stdout_bytes();
    std::string stderr_bytes();

    // The exit status once the process has exited by itself (and both
    // streams have ended), or nothing when the deadline passed first.
    std::optional<int> wait_for_exit(std::chrono::milliseconds limit = std::chrono::seconds(10));

  private:
    void read_stream(int fd, std::string& into, bool& ended);

    quarn_test::TempDir m_home;
    uint16_t m_port;
    pid_t m_pid = -1;
    std::optional<int> m_status;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_stdout;
    std::string m_stderr;
    bool m_stdout_ended = false;
    bool m_stderr_ended = false;
    std::thread m_stdout_reader;
    std::thread m_stderr_reader;
};

} // namespace standin_test
