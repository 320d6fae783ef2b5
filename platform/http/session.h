#pragma once

#include "base/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace platform::http {

// Decides about a redirect: given the address that answered and the value of
// its Location header, the address to request next, or the error that ends
// the request.
using RedirectPolicy =
    std::function<Result<std::string>(const std::string& from, const std::string& location)>;

// What is known of the final response once its head has arrived.
struct ResponseHead {
    unsigned status = 0;
    // The announced length of the body; nothing for a chunked body or one
    // that ends with the connection.
    std::optional<std::uint64_t> content_length;

    bool is_success() const { return status >= 200 && status <= 299; }
    // The code, a space and the standard reason phrase ("404 Not Found"); the
    // code alone when the code has no standard phrase.
    std::string status_text() const;
};

// Where a response goes: first its head, then its body, part by part as it
// arrives. An error from either ends the transfer at once.
class ResponseSink {
  public:
    virtual ~ResponseSink() = default;
    // Called once, before any of the body is read.
    virtual Result<void> start(const ResponseHead& head) = 0;
    virtual Result<void> write(std::span<const std::byte> data) = 0;
};

// Why a transfer failed, by the stage it reached.
struct TransferError {
    enum class Stage {
        Request, // no final response head: no connection, a protocol error, a refused redirect
        Body,    // the body broke off or ended before its announced or chunked end
        Sink,    // the sink refused the head or a part of the body
    };
    Stage stage;
    Error error; // for Stage::Sink, the sink's own error
};

// An HTTP client for plain GET requests whose bodies are handed on as they
// arrive, so that memory stays bounded whatever the size. It never uses a
// proxy and follows a redirect only when the caller's policy allows it. A
// session belongs to the thread that uses it.
class Session {
  public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Sends a GET request for `url` (http or https) with no headers of its
    // own and no time limit, and hands the final response to `sink`. A body
    // is complete only when it reached its Content-Length or its last chunk;
    // a body without either ends with the connection.
    Result<void, TransferError> get(const std::string& url, const RedirectPolicy& follow_redirect,
                                    ResponseSink& sink);

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform::http
