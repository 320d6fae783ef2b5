/*
 * Measures how late a repeating 10 ms timer fires on the main loop and appends the worst delay of
 * each window to a file. It works only when built with QUARN_BENCH_PROBE and when
 * QUARN_MAIN_LOOP_PROBE names a file that opens; otherwise starting it does nothing.
 */
#include "main_loop_probe.h"

#ifdef QUARN_BENCH_PROBE

#include "tasks/main_loop_timer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace quarn {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

constexpr std::chrono::milliseconds interval{10};
constexpr std::chrono::seconds window{1};

struct Probe {
    int fd = -1;
    Clock::time_point expected;
    Clock::time_point window_end;
    microseconds worst{0};

    bool tick() {
        const auto now = Clock::now();
        // In microseconds: a tick due at 100 ms that arrives at 137 ms counts as 37000. An early
        // tick gives a negative value, which never lowers worst.
        worst = std::max(worst, std::chrono::duration_cast<microseconds>(now - expected));
        if (now >= window_end) {
            const auto epoch_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch());
            char line[64];
            const int length =
                std::snprintf(line, sizeof line, "%lld %lld\n", static_cast<long long>(epoch_ms.count()),
                              static_cast<long long>(worst.count()));
            if (write(fd, line, static_cast<size_t>(length)) != length)
                return false;
            worst = microseconds{0};
            window_end = now + window;
        }
        // Counted from this tick, not from the previous due time, so one long stall is not charged
        // again to the ticks after it.
        expected = now + interval;
        return true;
    }
};

} // namespace

void start_main_loop_probe() {
    const char* path = std::getenv("QUARN_MAIN_LOOP_PROBE");
    if (!path || !*path)
        return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const auto now = Clock::now();
    auto probe = std::make_shared<Probe>(Probe{fd, now + interval, now + window});
    platform::tasks::repeat_on_main(interval, [probe] { return probe->tick(); });
}

} // namespace quarn

#else

namespace quarn {

void start_main_loop_probe() {}

} // namespace quarn

#endif
