#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform::process {

// Cuts the bytes read from a pipe into lines. A line ends with a line feed,
// which it keeps. When the data of one read holds no line feed but a
// carriage return, the carriage return ends the line instead (and is kept),
// so that progress output that only rewrites its line still comes through.
// A line longer than the piece limit is passed on in pieces of at most that
// many bytes, each cut between two UTF-8 sequences, so that what is held
// stays bounded however long a line runs. Bytes are never changed or dropped.
class LineSplitter {
  public:
    using LineSink = std::function<void(std::string line)>;

    static constexpr size_t default_piece_limit = size_t(1) << 20;

    LineSplitter() = default;
    // `piece_limit` must be at least four bytes, the longest UTF-8 sequence.
    explicit LineSplitter(size_t piece_limit) : m_piece_limit(piece_limit) {}

    // Takes the data of one read and passes every completed line, or piece
    // of a long line, to `sink`.
    void feed(std::string_view chunk, const LineSink& sink);

    // At the end of the stream: passes the unterminated rest, if any.
    void finish(const LineSink& sink);

  private:
    // Passes on pieces of the pending line while it is over the limit.
    void pass_long_pieces(const LineSink& sink);

    size_t m_piece_limit = default_piece_limit;
    std::string m_pending;
};

} // namespace platform::process
