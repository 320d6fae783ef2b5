#pragma once

#include "base/result.h"

#include <cstddef>
#include <functional>

namespace platform::tasks {

// Runs `work` on a new thread whose stack is `stack_bytes` large and waits
// for it to finish. For work whose stack needs are larger than the calling
// thread's, such as building a big constant table. Fails only when the
// thread cannot be started; `work` itself must not throw.
[[nodiscard]] Result<void> run_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

} // namespace platform::tasks
