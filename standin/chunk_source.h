#pragma once

#include <glib.h>

#include <cstdint>
#include <memory>

namespace standin {

struct GBytesUnref {
    void operator()(GBytes* bytes) const {
        if (bytes)
            g_bytes_unref(bytes);
    }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// A response body produced piece by piece, so that no body is ever held whole.
class ChunkSource {
  public:
    virtual ~ChunkSource() = default;
    // The total number of bytes the chunks add up to.
    virtual uint64_t size() const = 0;
    // The next piece, or null after the last one.
    virtual GBytesPtr next_chunk() = 0;
};

} // namespace standin
