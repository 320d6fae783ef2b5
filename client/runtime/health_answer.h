#pragma once

#include <string_view>

namespace quarn {

// Whether the whole answer to the health request shows the local service,
// ready: valid UTF-8, an HTTP/1.1 status line with status 200, and the two
// member texts `"status":"ok"` and `"service":"quarn"` anywhere, byte for
// byte (no JSON parsing, so no white space is allowed inside them).
bool is_health_answer(std::string_view answer);

} // namespace quarn
