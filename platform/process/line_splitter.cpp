#include "process/line_splitter.h"

namespace platform::process {

void LineSplitter::feed(std::string_view chunk, const LineSink& sink) {
    while (!chunk.empty()) {
        size_t end = chunk.find('\n');
        if (end == std::string_view::npos)
            end = chunk.find('\r');
        if (end == std::string_view::npos) {
            m_pending.append(chunk);
            return;
        }
        m_pending.append(chunk.substr(0, end + 1));
        chunk.remove_prefix(end + 1);
        sink(std::move(m_pending));
        m_pending.clear();
    }
}

void LineSplitter::finish(const LineSink& sink) {
    if (m_pending.empty())
        return;
    sink(std::move(m_pending));
    m_pending.clear();
}

} // namespace platform::process
