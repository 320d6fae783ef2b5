#pragma once

#include <chrono>
#include <functional>

namespace platform::tasks {

// Calls `tick` on the main thread's event loop every `interval`, for as long
// as it returns true. The timer lives until then, or until the process ends.
void repeat_on_main(std::chrono::milliseconds interval, std::function<bool()> tick);

} // namespace platform::tasks
