#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform::process {

// Cuts the bytes read from a pipe into lines. A line ends with a line feed,
// which it keeps. When the data of one read holds no line feed but a
// carriage return, the carriage return ends the line instead (and is kept),
// so that progress output that only rewrites its line still comes through.
// Lines have no length limit; bytes are never changed or dropped.
class LineSplitter {
  public:
    using LineSink = std::function<void(std::string line)>;

    // Takes the data of one read and passes every completed line to `sink`.
    void feed(std::string_view chunk, const LineSink& sink);

    // At the end of the stream: passes the unterminated rest, if any.
    void finish(const LineSink& sink);

  private:
    std::string m_pending;
};

} // namespace platform::process
