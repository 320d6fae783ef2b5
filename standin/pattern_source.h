#pragma once

#include "chunk_source.h"

namespace standin {

// A body of any size whose byte at offset i is i modulo 256, served from one
// static buffer, so that even a download of many gigabytes costs no memory
// and a receiver can check every byte.
class PatternSource final : public ChunkSource {
  public:
    explicit PatternSource(uint64_t size) : m_size(size) {}

    static unsigned char byte_at(uint64_t offset) { return static_cast<unsigned char>(offset & 0xff); }

    uint64_t size() const override { return m_size; }
    GBytesPtr next_chunk() override;

  private:
    uint64_t m_size;
    uint64_t m_offset = 0;
};

} // namespace standin
