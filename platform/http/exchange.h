#pragma once

#include "http/curl_library.h"
#include "http/session.h"

#include <optional>
#include <string>

namespace platform::http {

// One request and its response on a configured handle: watches the heads go
// by, hands the final one and its body to the sink, and stops at a redirect
// without reading its body.
class Exchange {
  public:
    struct Outcome {
        // The Location of a redirect that ended the exchange.
        std::optional<std::string> redirected_to;
    };

    Exchange(const CurlLibrary& curl, CURL* handle, ResponseSink& sink)
        : m_curl(curl), m_handle(handle), m_sink(sink) {}
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    Result<Outcome, TransferError> run();

    char* error_buffer() { return m_error_buffer; }
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);

  private:
    bool header_line(std::string_view line);
    bool end_of_head();
    bool body(std::span<const std::byte> data);
    Error library_error(CURLcode code) const;
    Error broken_body(CURLcode code) const;

    const CurlLibrary& m_curl;
    CURL* m_handle;
    ResponseSink& m_sink;
    char m_error_buffer[CURL_ERROR_SIZE] = {};
    std::optional<std::string> m_location;
    bool m_redirect = false;
    bool m_started = false;
    std::optional<std::uint64_t> m_content_length;
    std::uint64_t m_received = 0;
    std::optional<Error> m_sink_error;
};

} // namespace platform::http
