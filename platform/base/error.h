#pragma once

#include <string>
#include <string_view>

namespace platform {

// An error as a human-readable text. Errors that come from the system keep
// the system's own description, so callers can show it after their own words,
// and also the failed call and its errno, for logs and test failures.
class Error {
  public:
    explicit Error(std::string message) : m_message(std::move(message)) {}

    // A system call `operation` failed with errno `code`. The message is the
    // system's description of the code, as strerror gives it, after
    // "subject: " when the failure concerns a named thing (a program, a file).
    static Error from_syscall(std::string_view operation, int code, std::string_view subject = {});

    // The text to show after the caller's own words.
    const std::string& message() const { return m_message; }
    // The failed system call, empty when the error did not come from one.
    const std::string& operation() const { return m_operation; }
    // The errno value, 0 when the error did not come from the system.
    int code() const { return m_code; }
    // For developers: "operation: message (errno N)", or the message alone.
    std::string detail() const;

  private:
    std::string m_message;
    std::string m_operation;
    int m_code = 0;
};

} // namespace platform
