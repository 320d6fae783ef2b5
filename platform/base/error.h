#pragma once

#include <string>
#include <string_view>

namespace platform {

// An error as a human-readable text. Errors that come from the system keep
// the system's own description, so callers can show it after their own words.
class Error {
public:
    explicit Error(std::string message) : m_message(std::move(message)) {}

    // The description of an errno value, as strerror gives it.
    static Error from_errno(int code);
    // "context: description of errno".
    static Error from_errno(std::string_view context, int code);

    const std::string& message() const { return m_message; }

private:
    std::string m_message;
};

} // namespace platform
