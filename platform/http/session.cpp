#include "http/session.h"

#include "http/exchange.h"

#include <curl/curl.h>

#include <mutex>

namespace platform::http {

namespace {

// As many as browsers follow; more is a loop.
constexpr int max_redirects = 20;

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

void initialise_library() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Plain GET, nothing the caller did not ask for: no proxy (an empty proxy
// also overrides the environment's proxy variables), no redirects of the
// library's own, no decoding of the body, and the path sent as given.
bool configure(CURL* handle, const std::string& url, Exchange& exchange) {
    curl_easy_reset(handle);
    return curl_easy_setopt(handle, CURLOPT_URL, url.c_str()) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_PROXY, "") == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_NOPROXY, "*") == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1)) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, exchange.error_buffer()) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Exchange::on_header) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Exchange::on_body) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange) == CURLE_OK;
}

} // namespace

struct Session::State {
    std::unique_ptr<CURL, EasyCleanup> handle;
};

Session::Session() : m_state(std::make_unique<State>()) {
    initialise_library();
    m_state->handle.reset(curl_easy_init());
}

Session::~Session() = default;

Result<void, TransferError> Session::get(const std::string& url, const RedirectPolicy& follow_redirect,
                                         ResponseSink& sink) {
    CURL* handle = m_state->handle.get();
    if (!handle)
        return fail(TransferError{TransferError::Stage::Request, Error("cannot start an HTTP client")});
    std::string current = url;
    for (int redirects = 0;; ++redirects) {
        Exchange exchange(handle, sink);
        if (!configure(handle, current, exchange))
            return fail(TransferError{TransferError::Stage::Request, Error("cannot set up the request")});
        auto outcome = exchange.run();
        if (!outcome)
            return fail(outcome.take_error());
        if (!outcome->redirected_to)
            return {};

        if (redirects == max_redirects)
            return fail(TransferError{TransferError::Stage::Request, Error("too many redirects")});
        auto next = follow_redirect(current, *outcome->redirected_to);
        if (!next)
            return fail(TransferError{TransferError::Stage::Request, next.take_error()});
        current = std::move(*next);
    }
}

} // namespace platform::http
