/*
 * Answers status questions from the libsoup message and reads the body from the stream kept beside
 * it in the state. status_code() and read() dereference that state unchecked, so a moved-from
 * Response may only be destroyed or assigned to.
 */
#include "http/response.h"

#include "http/response_state.h"

#include <cstring>

namespace platform::http {

Response::Response(std::unique_ptr<State> state) : m_state(std::move(state)) {}
Response::~Response() = default;
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;

unsigned Response::status_code() const {
    return soup_message_get_status(m_state->message.get());
}

std::string Response::status_text() const {
    unsigned code = status_code();
    const char* phrase = soup_status_get_phrase(code);
    std::string text = std::to_string(code);
    // libsoup answers this for every code it has no phrase for.
    if (phrase && std::strcmp(phrase, "Unknown Error") != 0)
        text += std::string(" ") + phrase;
    return text;
}

Result<std::size_t> Response::read(std::span<std::byte> buffer) {
    GError* raw_error = nullptr;
    gssize count =
        g_input_stream_read(m_state->body.get(), buffer.data(), buffer.size(), nullptr, &raw_error);
    GErrorPtr error(raw_error);
    // GLib signals failure as -1 and sets the error, so the message exists in this branch; 0 is a
    // normal count.
    if (count < 0)
        return fail(Error(error->message));
    return static_cast<std::size_t>(count);
}

} // namespace platform::http
