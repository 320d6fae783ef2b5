#pragma once

#include "chunk_source.h"

#include <libsoup/soup.h>

#include <memory>
#include <optional>

namespace standin {

// Streams a ChunkSource as a response body with a Content-Length: the next
// chunk is appended only when the previous one has been written, and written
// chunks are dropped, so at most one chunk is in memory per download.
class BodyStream {
  public:
    enum class Ending {
        Complete,
        // Promise `promised_size` bytes in Content-Length, send only the
        // source's bytes, then drop the connection.
        DropConnection,
    };

    // The status and other headers must be set already. The stream lives as
    // long as the message.
    static void start(SoupServerMessage* message, std::unique_ptr<ChunkSource> source,
                      Ending ending = Ending::Complete, std::optional<uint64_t> promised_size = {});

  private:
    BodyStream(SoupServerMessage* message, std::unique_ptr<ChunkSource> source, Ending ending);

    static void on_wrote_chunk(SoupServerMessage* message, gpointer self);
    static gboolean drop_connection(gpointer message);
    void append_next();

    SoupServerMessage* m_message;
    std::unique_ptr<ChunkSource> m_source;
    Ending m_ending;
    bool m_source_ended = false;
};

} // namespace standin
