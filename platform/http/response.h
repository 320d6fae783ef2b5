#pragma once

#include "base/result.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>

namespace platform::http {

// The final response to a request of a Session: its status, and its body as a
// stream. It must not outlive the session that made it.
class Response {
  public:
    struct State;
    explicit Response(std::unique_ptr<State> state);
    ~Response();
    Response(Response&&) noexcept;
    Response& operator=(Response&&) noexcept;

    unsigned status_code() const;
    bool is_success() const { return status_code() >= 200 && status_code() <= 299; }
    // The code, a space and the standard reason phrase ("404 Not Found"); the
    // code alone when the code has no standard phrase.
    std::string status_text() const;

    // Reads the next part of the body into `buffer`: the number of bytes
    // read, 0 at the end of the body. A body that ends before its announced
    // length, or a connection that breaks, is an error.
    Result<std::size_t> read(std::span<std::byte> buffer);

  private:
    std::unique_ptr<State> m_state;
};

} // namespace platform::http
