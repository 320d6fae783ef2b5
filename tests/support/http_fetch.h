#pragma once

#include <optional>
#include <string>

namespace quarn_test {

// The body of a plain GET of `url` (redirects not followed), read to its
// end; nothing when the request fails or the status is not a success.
std::optional<std::string> fetch_body(const std::string& url);

} // namespace quarn_test
