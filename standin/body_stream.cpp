/*
 * Feeds a response body from a source, one chunk per "wrote-chunk" signal. start appends the first
 * chunk by hand, since no signal comes before something is written. When the source returns null,
 * the body is either completed or left short and its connection closed.
 */
#include "body_stream.h"

namespace standin {

BodyStream::BodyStream(SoupServerMessage* message, std::unique_ptr<ChunkSource> source, Ending ending)
    : m_message(message), m_source(std::move(source)), m_ending(ending) {}

void BodyStream::start(SoupServerMessage* message, std::unique_ptr<ChunkSource> source, Ending ending,
                       std::optional<uint64_t> promised_size) {
    // The source's size is read here, before the source is moved into the stream below.
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_set_content_length(headers,
                                            static_cast<goffset>(promised_size.value_or(source->size())));
    soup_message_body_set_accumulate(soup_server_message_get_response_body(message), FALSE);

    auto* stream = new BodyStream(message, std::move(source), ending);
    // The message owns the stream and deletes it, so m_message is a plain pointer: a reference
    // held there would keep both alive forever.
    g_object_set_data_full(G_OBJECT(message), "standin-body-stream", stream,
                           [](gpointer data) { delete static_cast<BodyStream*>(data); });
    g_signal_connect(message, "wrote-chunk", G_CALLBACK(on_wrote_chunk), stream);
    stream->append_next();
}

void BodyStream::on_wrote_chunk(SoupServerMessage*, gpointer self) {
    static_cast<BodyStream*>(self)->append_next();
}

void BodyStream::append_next() {
    // A signal that arrives after the source has ended must not finish the body twice.
    if (m_source_ended)
        return;
    SoupMessageBody* body = soup_server_message_get_response_body(m_message);
    if (GBytesPtr chunk = m_source->next_chunk()) {
        soup_message_body_append_bytes(body, chunk.get());
        return;
    }
    m_source_ended = true;
    if (m_ending == Ending::Complete) {
        soup_message_body_complete(body);
        return;
    }
    // The server pauses the message once it runs out of chunks; the
    // connection is taken from it and closed after that, from the main loop.
    g_idle_add_full(G_PRIORITY_DEFAULT, drop_connection, g_object_ref(m_message), g_object_unref);
}

gboolean BodyStream::drop_connection(gpointer message) {
    // Stealing passes the connection to this function, which therefore closes and releases it.
    GIOStream* connection = soup_server_message_steal_connection(SOUP_SERVER_MESSAGE(message));
    if (connection) {
        g_io_stream_close(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
    return G_SOURCE_REMOVE;
}

} // namespace standin
