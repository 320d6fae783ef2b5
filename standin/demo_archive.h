#pragma once

#include "chunk_source.h"

#include <string_view>
#include <vector>

namespace standin {

// A small tar archive (POSIX ustar) of demo files, the same bytes on every
// run: fixed times, owners and modes. Each header is made when its turn
// comes; the contents are static.
class DemoArchive final : public ChunkSource {
  public:
    struct Entry {
        std::string_view path;
        std::string_view content; // empty for a directory
        bool is_directory;
    };
    static const std::vector<Entry>& entries();
    static uint64_t archive_size();

    uint64_t size() const override { return archive_size(); }
    GBytesPtr next_chunk() override;

  private:
    enum class Piece { Header, Content, Padding, End, Done };
    size_t m_entry = 0;
    Piece m_piece = Piece::Header;
};

} // namespace standin
