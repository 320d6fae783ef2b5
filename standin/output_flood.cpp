/*
 * Writes large amounts of output from detached threads, either as numbered lines or as one long
 * line. Each thread waits for its delay, writes in pieces and ends with a summary.
 */
#include "output_flood.h"

#include "output.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace standin {

namespace {

// 40 lines make 4000 bytes, below the 4096 bytes a pipe writes atomically.
constexpr uint64_t lines_per_write = 40;

void run_flood(uint64_t lines, std::chrono::milliseconds delay) {
    std::this_thread::sleep_for(delay);
    std::string batch;
    batch.reserve(lines_per_write * OutputFlood::line_size);
    for (uint64_t number = 1; number <= lines; ++number) {
        batch += OutputFlood::line(number);
        // The last batch may be shorter: 100 lines go out as 40, 40 and 20.
        if (number % lines_per_write == 0 || number == lines) {
            write_stdout(batch);
            batch.clear();
        }
    }
    write_stdout("flood finished: " + std::to_string(lines) + " lines\n");
}

void run_unterminated(uint64_t bytes, std::chrono::milliseconds delay) {
    std::this_thread::sleep_for(delay);
    const std::string block(65536, 'x');
    // One block is reused for every write: 150000 bytes go out as 65536, 65536 and 18928.
    for (uint64_t left = bytes; left > 0;) {
        const uint64_t size = std::min<uint64_t>(left, block.size());
        write_stdout(std::string_view(block).substr(0, size));
        left -= size;
    }
    write_stdout("\nflood finished: " + std::to_string(bytes) + " bytes\n");
}

} // namespace

// The prefix takes 25 bytes, so 74 times 'x' and the line feed make 100. Even a 20-digit number
// needs only 33 bytes of the buffer.
std::string OutputFlood::line(uint64_t number) {
    char prefix[40];
    const int length =
        std::snprintf(prefix, sizeof prefix, "quarn flood %012llu ", static_cast<unsigned long long>(number));
    std::string text(prefix, static_cast<size_t>(length));
    text.resize(line_size - 1, 'x');
    text += '\n';
    return text;
}

void OutputFlood::start(uint64_t lines, std::chrono::milliseconds delay) {
    std::thread(run_flood, lines, delay).detach();
}

void OutputFlood::start_unterminated(uint64_t bytes, std::chrono::milliseconds delay) {
    std::thread(run_unterminated, bytes, delay).detach();
}

} // namespace standin
