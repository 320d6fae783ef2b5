/*
 * Runs one transfer and sorts its end into a redirect, a complete response or an error with its
 * stage. While easy_perform runs, the static callbacks turn libcurl's raw arguments into calls on
 * the object, which record what happened in its members. run() reads those members afterwards,
 * since a stop requested by a callback reaches it only as a library error code. The members are
 * not reset, so an object serves a single run.
 */
#include "http/exchange.h"

#include <algorithm>
#include <cctype>

namespace platform::http {

namespace {

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string_view trimmed(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The colon must follow the name directly: "location: /a" matches "Location", while "Locations:
// /a" does not.
bool has_name(std::string_view line, std::string_view name) {
    return line.size() > name.size() && line[name.size()] == ':' &&
           std::equal(name.begin(), name.end(), line.begin(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

} // namespace

std::size_t Exchange::on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto* exchange = static_cast<Exchange*>(self);
    // Any other count than the one given stops the transfer.
    return exchange->header_line(std::string_view(data, size * count)) ? size * count : 0;
}

std::size_t Exchange::on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto* exchange = static_cast<Exchange*>(self);
    return exchange->body(std::as_bytes(std::span(data, size * count))) ? size * count : 0;
}

bool Exchange::header_line(std::string_view line) {
    // Lines after the final head are a chunked body's trailer.
    if (m_started)
        return true;
    // A status line opens a new head, so a Location from an earlier interim response must not
    // carry over to it.
    if (line.starts_with("HTTP/"))
        m_location.reset();
    else if (has_name(line, "Location"))
        m_location = std::string(trimmed(line.substr(9)));
    else if (trimmed(line).empty())
        return end_of_head();
    return true;
}

bool Exchange::end_of_head() {
    long status = 0;
    m_curl.easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) // an interim response; the real one follows
        return true;
    // A redirect status without a Location falls through and is delivered to the sink like any
    // other final response.
    if (is_redirect(status) && m_location) {
        m_redirect = true;
        return false;
    }
    // libcurl reports -1 when the length is unknown, and m_content_length then stays empty.
    curl_off_t length = -1;
    m_curl.easy_getinfo(m_handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0)
        m_content_length = static_cast<std::uint64_t>(length);
    // From here on header lines are ignored, and a failed transfer counts as a broken body instead
    // of a failed request.
    m_started = true;
    if (auto started = m_sink.start({static_cast<unsigned>(status), m_content_length}); !started) {
        m_sink_error = started.error();
        return false;
    }
    return true;
}

bool Exchange::body(std::span<const std::byte> data) {
    m_received += data.size();
    if (auto written = m_sink.write(data); !written) {
        m_sink_error = written.error();
        return false;
    }
    return true;
}

Result<Exchange::Outcome, TransferError> Exchange::run() {
    CURLcode code = m_curl.easy_perform(m_handle);
    // The order matters. A sink failure and a redirect both stop the transfer by returning a short
    // count, so `code` is an error in both cases and would hide the real cause if it were tested
    // first.
    if (m_sink_error)
        return fail(TransferError{TransferError::Stage::Sink, std::move(*m_sink_error)});
    if (m_redirect)
        return Outcome{m_location};
    if (code != CURLE_OK && !m_started)
        return fail(TransferError{TransferError::Stage::Request, library_error(code)});
    if (code != CURLE_OK)
        return fail(TransferError{TransferError::Stage::Body, broken_body(code)});
    return Outcome{};
}

Error Exchange::library_error(CURLcode code) const {
    // The buffer holds the more specific message but may be empty, in which case the general text
    // for the code is used.
    return Error(m_error_buffer[0] ? m_error_buffer : m_curl.easy_strerror(code));
}

Error Exchange::broken_body(CURLcode code) const {
    // Gives "500 of 1000 bytes arrived" when the length was announced, otherwise "500 bytes
    // arrived".
    std::string arrived = m_content_length ? std::to_string(m_received) + " of " +
                                                 std::to_string(*m_content_length) + " bytes arrived"
                                           : std::to_string(m_received) + " bytes arrived";
    if (code == CURLE_PARTIAL_FILE)
        return Error("the connection ended before the end of the body (" + arrived + ")");
    return Error(library_error(code).message() + " (" + arrived + ")");
}

} // namespace platform::http
