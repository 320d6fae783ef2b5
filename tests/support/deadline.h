#pragma once

#include <chrono>
#include <functional>

namespace quarn_test {

// A time limit for waiting in a test, multiplied by the environment variable
// QUARN_TEST_TIMEOUT_FACTOR (default 1) so that slow machines and sanitizer
// builds can stretch every limit at once. Never use it to assert a duration.
std::chrono::milliseconds scaled(std::chrono::milliseconds limit);

// Polls `condition` every few milliseconds until it holds or the scaled limit
// has passed. Returns whether it held.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace quarn_test
