#include "main_loop_probe.h"

#ifdef QUARN_BENCH_PROBE

#include <glib.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace quarn {

namespace {

constexpr gint64 interval_us = 10'000;

struct Probe {
    int fd = -1;
    gint64 expected_us = 0;
    gint64 window_end_us = 0;
    gint64 worst_us = 0;
};

gboolean tick(gpointer data) {
    auto* probe = static_cast<Probe*>(data);
    const gint64 now = g_get_monotonic_time();
    if (now - probe->expected_us > probe->worst_us)
        probe->worst_us = now - probe->expected_us;
    if (now >= probe->window_end_us) {
        char line[64];
        const int length =
            std::snprintf(line, sizeof line, "%lld %lld\n", static_cast<long long>(g_get_real_time() / 1000),
                          static_cast<long long>(probe->worst_us));
        if (write(probe->fd, line, static_cast<size_t>(length)) != length)
            return G_SOURCE_REMOVE;
        probe->worst_us = 0;
        probe->window_end_us = now + 1'000'000;
    }
    probe->expected_us = now + interval_us;
    return G_SOURCE_CONTINUE;
}

} // namespace

void start_main_loop_probe() {
    const char* path = g_getenv("QUARN_MAIN_LOOP_PROBE");
    if (!path || !*path)
        return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // Lives as long as the process: the probe runs until exit.
    auto* probe = new Probe{fd, g_get_monotonic_time() + interval_us, g_get_monotonic_time() + 1'000'000, 0};
    g_timeout_add(10, tick, probe);
}

} // namespace quarn

#else

namespace quarn {

void start_main_loop_probe() {}

} // namespace quarn

#endif
