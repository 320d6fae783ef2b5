/*
 * Turns a request path into a download, an error text or a redirect. answer_export finds the
 * catalog row and switches on its kind. Downloads set their status and headers through
 * start_download before a body is attached, and longer bodies are then streamed from a
 * ChunkSource. Paths outside the catalog get a 404.
 */
#include "export_endpoint.h"

#include "body_stream.h"
#include "demo_archive.h"
#include "pattern_source.h"

#include <charconv>
#include <string>

namespace standin {

namespace {

// The text is copied into the message, so the caller's buffer need not outlive the call.
void answer_text(SoupServerMessage* message, unsigned status, std::string_view text) {
    soup_server_message_set_status(message, status, nullptr);
    soup_server_message_set_response(message, "text/plain; charset=utf-8", SOUP_MEMORY_COPY, text.data(),
                                     text.size());
}

// Sets no body; the caller adds one afterwards. The file name goes between quotes unchanged, so it
// must contain no quote itself.
void start_download(SoupServerMessage* message, std::string_view file_name, std::string_view content_type) {
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_replace(headers, "Content-Type", std::string(content_type).c_str());
    const std::string disposition = "attachment; filename=\"" + std::string(file_name) + "\"";
    soup_message_headers_replace(headers, "Content-Disposition", disposition.c_str());
}

void answer_sized(SoupServerMessage* message, GHashTable* query) {
    // A request without a query and a query without "bytes" both end up as an empty value, which
    // is refused below.
    const char* text = query ? static_cast<const char*>(g_hash_table_lookup(query, "bytes")) : nullptr;
    uint64_t size = 0;
    const std::string_view value = text ? text : "";
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), size);
    // The whole value must be digits. "5k" parses as 5 but stops at the k, "-1" does not parse,
    // and a number beyond 64 bits reports an error; each gets a 400.
    if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
        answer_text(message, SOUP_STATUS_BAD_REQUEST,
                    "the query must be bytes=N, with N a whole number of bytes up to 18446744073709551615\n");
        return;
    }
    start_download(message, "sized.bin", "application/octet-stream");
    BodyStream::start(message, std::make_unique<PatternSource>(size));
}

} // namespace

void answer_export(SoupServerMessage* message, std::string_view path, GHashTable* query,
                   std::string_view origin) {
    const auto kind = ExportCatalog::kind_for_path(path);
    if (!kind) {
        answer_text(message, SOUP_STATUS_NOT_FOUND, "no such export\n");
        return;
    }
    const ExportEntry& entry = ExportCatalog::entry(*kind);
    switch (*kind) {
    case ExportKind::DemoArchive:
        start_download(message, entry.file_name, "application/x-tar");
        BodyStream::start(message, std::make_unique<DemoArchive>());
        return;
    case ExportKind::Sized:
        answer_sized(message, query);
        return;
    case ExportKind::Empty:
        start_download(message, entry.file_name, "application/x-tar");
        // An empty body needs no stream, and the status and Content-Disposition set just before
        // stay in place.
        soup_server_message_set_response(message, "application/x-tar", SOUP_MEMORY_STATIC, "", 0);
        return;
    case ExportKind::Missing:
        answer_text(message, SOUP_STATUS_NOT_FOUND, "this export does not exist\n");
        return;
    case ExportKind::Truncated:
        start_download(message, entry.file_name, "application/x-tar");
        // The header promises 1048576 bytes and 65536 are sent, so the client is left 983040 bytes
        // short when the connection closes.
        BodyStream::start(message, std::make_unique<PatternSource>(ExportCatalog::truncated_sent_size),
                          BodyStream::Ending::DropConnection, ExportCatalog::truncated_promised_size);
        return;
    case ExportKind::RedirectAway:
        soup_server_message_set_redirect(message, SOUP_STATUS_FOUND,
                                         std::string(ExportCatalog::redirect_away_target).c_str());
        return;
    case ExportKind::RedirectLocal: {
        // The path begins with a slash, so the origin must not end with one. Taking the path from
        // the catalog keeps the redirect valid if that row changes.
        const std::string target =
            std::string(origin) + std::string(ExportCatalog::entry(ExportKind::DemoArchive).path);
        soup_server_message_set_redirect(message, SOUP_STATUS_FOUND, target.c_str());
        return;
    }
    }
}

} // namespace standin
