#include "base/error.h"

#include <cstring>

namespace platform {

Error Error::from_errno(int code) {
    char buffer[256];
    // The GNU strerror_r returns a pointer that may or may not be the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return Error(text);
}

Error Error::from_errno(std::string_view context, int code) {
    std::string message(context);
    message += ": ";
    message += from_errno(code).message();
    return Error(std::move(message));
}

} // namespace platform
