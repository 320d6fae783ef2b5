#include "http_fetch.h"

#include "http/session.h"

#include <cstddef>
#include <vector>

namespace quarn_test {

std::optional<std::string> fetch_body(const std::string& url) {
    platform::http::Session session;
    auto response = session.get(url, [](const std::string&, const std::string&) {
        return platform::Result<std::string>(platform::fail(platform::Error("not followed")));
    });
    if (!response || !response->is_success())
        return std::nullopt;
    std::string body;
    std::vector<std::byte> buffer(65536);
    for (;;) {
        auto count = response->read(buffer);
        if (!count)
            return std::nullopt;
        if (*count == 0)
            return body;
        body.append(reinterpret_cast<const char*>(buffer.data()), *count);
    }
}

} // namespace quarn_test
