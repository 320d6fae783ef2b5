#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace standin {

// Writes a given number of 100-byte lines to standard output as fast as the
// reader takes them, on a thread of its own so that the server keeps
// answering meanwhile. Line n (counting from 1) is "quarn flood ", n as twelve
// digits, a space, 'x' up to 99 bytes and a line feed; a summary line
// "flood finished: N lines" follows the last one.
class OutputFlood {
  public:
    static constexpr size_t line_size = 100;

    static std::string line(uint64_t number);
    // Starts the thread and returns at once. The thread is never joined: the
    // process ends by exit or signal, whatever the flood is doing.
    static void start(uint64_t lines, std::chrono::milliseconds delay);
    // The same for one line of `bytes` times 'x' with no line feed, then a
    // line feed and "flood finished: N bytes".
    static void start_unterminated(uint64_t bytes, std::chrono::milliseconds delay);
};

} // namespace standin
