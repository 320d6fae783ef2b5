/*
 * Provides the time limits and the polling loop for tests that wait on something outside their
 * control.
 */
#include "deadline.h"

#include <cstdlib>
#include <thread>

namespace quarn_test {

std::chrono::milliseconds scaled(std::chrono::milliseconds limit) {
    double factor = 1.0;
    if (const char* text = std::getenv("QUARN_TEST_TIMEOUT_FACTOR")) {
        const double parsed = std::strtod(text, nullptr);
        // Text that is no number parses as 0 and leaves the factor at 1; "2.5" turns 10000 ms into
        // 25000.
        if (parsed > 0)
            factor = parsed;
    }
    return std::chrono::milliseconds(static_cast<long long>(limit.count() * factor));
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + scaled(limit);
    while (true) {
        // Checked before the clock, so even a zero limit tries once.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace quarn_test
