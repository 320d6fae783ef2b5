/*
 * Fetches a URL into memory by handing the HTTP session a sink that collects the body, and turns
 * every reported failure into an empty optional.
 */
#include "http_fetch.h"

#include "http/session.h"

namespace quarn_test {

namespace {

struct Body : platform::http::ResponseSink {
    std::string bytes;

    platform::Result<void> start(const platform::http::ResponseHead& head) override {
        // An error page's status becomes a failure here, so its text is not mistaken for the
        // wanted body.
        if (!head.is_success())
            return platform::fail(platform::Error(head.status_text()));
        return {};
    }
    platform::Result<void> write(std::span<const std::byte> data) override {
        // Appends, because the body may arrive in several pieces.
        bytes.append(reinterpret_cast<const char*>(data.data()), data.size());
        return {};
    }
};

} // namespace

std::optional<std::string> fetch_body(const std::string& url) {
    platform::http::Session session;
    Body body;
    auto received = session.get(
        url,
        [](const std::string&, const std::string&) {
            // Refuses to supply a target, so a redirect ends as a failure.
            return platform::Result<std::string>(platform::fail(platform::Error("not followed")));
        },
        body);
    if (!received)
        return std::nullopt;
    return body.bytes;
}

} // namespace quarn_test
