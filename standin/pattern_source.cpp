#include "pattern_source.h"

#include <algorithm>
#include <array>

namespace standin {

namespace {

constexpr size_t chunk_size = 256 * 1024;

// Every chunk starts at a multiple of 256, so one buffer serves them all.
const std::array<unsigned char, chunk_size>& pattern() {
    static const auto buffer = [] {
        std::array<unsigned char, chunk_size> bytes{};
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = PatternSource::byte_at(i);
        return bytes;
    }();
    return buffer;
}

} // namespace

GBytesPtr PatternSource::next_chunk() {
    if (m_offset >= m_size)
        return nullptr;
    const auto length = static_cast<size_t>(std::min<uint64_t>(chunk_size, m_size - m_offset));
    m_offset += length;
    return GBytesPtr(g_bytes_new_static(pattern().data(), length));
}

} // namespace standin
