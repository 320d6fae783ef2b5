#include "base/error.h"

#include <cstring>

namespace platform {

namespace {

std::string errno_text(int code) {
    char buffer[256];
    // The GNU strerror_r returns a pointer that may or may not be the buffer.
    return strerror_r(code, buffer, sizeof buffer);
}

} // namespace

Error Error::from_syscall(std::string_view operation, int code, std::string_view subject) {
    Error error(subject.empty() ? errno_text(code) : std::string(subject) + ": " + errno_text(code));
    error.m_operation = operation;
    error.m_code = code;
    return error;
}

std::string Error::detail() const {
    if (m_operation.empty())
        return m_message;
    return m_operation + ": " + m_message + " (errno " + std::to_string(m_code) + ")";
}

} // namespace platform
