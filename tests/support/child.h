#pragma once

#include "temp_dir.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace guard_test {

// A program started by a test, its standard output and error captured in
// files. The destructor kills it if it still runs.
class Child {
  public:
    struct Options {
        std::vector<std::string> argv;
        // Variables to set; a value of std::nullopt removes the variable.
        std::map<std::string, std::optional<std::string>> environment;
        std::filesystem::path working_directory;
    };

    explicit Child(const Options& options);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return m_pid; }
    // The exit status once the program has ended within the (scaled) limit.
    std::optional<int> wait_for_exit(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Sends SIGTERM and reaps; returns the exit status, or -signal.
    int terminate();

    std::string out() const;
    std::string err() const;

  private:
    quarn_test::TempDir m_files;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

} // namespace guard_test
