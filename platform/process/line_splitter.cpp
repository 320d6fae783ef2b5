/*
 * Cuts chunks into lines, carrying an unfinished one in m_pending from one feed to the next until
 * a terminator, the piece limit or finish releases it.
 */
#include "process/line_splitter.h"

#include "base/utf8.h"

namespace platform::process {

void LineSplitter::feed(std::string_view chunk, const LineSink& sink) {
    while (!chunk.empty()) {
        size_t end = chunk.find('\n');
        // Reached only when the rest of the chunk has no line feed: "a\rb\n" stays one line, while
        // "10%\r20%\r" gives two.
        if (end == std::string_view::npos)
            end = chunk.find('\r');
        if (end == std::string_view::npos) {
            m_pending.append(chunk);
            pass_long_pieces(sink);
            return;
        }
        const std::string_view line = chunk.substr(0, end + 1);
        chunk.remove_prefix(end + 1);
        if (m_pending.empty() && line.size() <= m_piece_limit) {
            sink(std::string(line));
            continue;
        }
        m_pending.append(line);
        pass_long_pieces(sink);
        sink(std::move(m_pending));
        // A moved-from string has an unspecified value, so it is emptied before the next line.
        m_pending.clear();
    }
}

void LineSplitter::finish(const LineSink& sink) {
    if (m_pending.empty())
        return;
    sink(std::move(m_pending));
    m_pending.clear();
}

void LineSplitter::pass_long_pieces(const LineSink& sink) {
    while (m_pending.size() > m_piece_limit) {
        // A length of zero would loop for ever, hence the four-byte minimum for the limit.
        const size_t length = utf8_prefix_length(m_pending, m_piece_limit);
        sink(m_pending.substr(0, length));
        m_pending.erase(0, length);
    }
}

} // namespace platform::process
