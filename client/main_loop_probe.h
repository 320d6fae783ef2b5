#pragma once

namespace quarn {

// Benchmark builds only (QUARN_BENCH_PROBE): when QUARN_MAIN_LOOP_PROBE names
// a file, a 10 ms timer on the main loop measures how late it fires and
// appends, once a second, a line "EPOCH_MS LATEST_US" with the largest
// lateness of that second. Elsewhere it does nothing.
void start_main_loop_probe();

} // namespace quarn
