#pragma once

#include "base/result.h"
#include "http/response.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::http {

// Decides about a redirect: given the address that answered and the value of
// its Location header, the address to request next, or the error that ends
// the request.
using RedirectPolicy =
    std::function<Result<std::string>(const std::string& from, const std::string& location)>;

// An HTTP client for plain GET requests whose bodies are read as a stream.
// It never uses a proxy and follows a redirect only when the caller's policy
// allows it. All its work happens on the thread that created it, on a private
// main context that stays the thread's default until the session ends, so a
// session lives in one scope of one thread, and so do its responses.
class Session {
  public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Sends a GET request for `url` with no headers of its own and no time
    // limit, and returns once the head of the final response has arrived.
    // Fails when the address cannot be used, the connection or the protocol
    // fails, or a redirect is refused.
    Result<Response> get(const std::string& url, const RedirectPolicy& follow_redirect);

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform::http
