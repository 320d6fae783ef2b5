/*
 * Sends a GET and follows its redirects in a loop: each round sets up the session's one curl
 * handle afresh, runs an Exchange that is given the sink, then ends or asks the policy for the
 * next address. Failures of the setup, the policy or the redirect limit are reported as
 * Stage::Request, while those of a running exchange pass through unchanged.
 */
#include "http/session.h"

#include "http/curl_library.h"
#include "http/exchange.h"

namespace platform::http {

namespace {

// As many as browsers follow; more is a loop.
constexpr int max_redirects = 20;

// Carries the library pointer as well, because get() takes it back from the deleter.
struct EasyCleanup {
    const CurlLibrary* curl = nullptr;
    void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
};

// Plain GET, nothing the caller did not ask for: no proxy (an empty proxy
// also overrides the environment's proxy variables), no redirects of the
// library's own, no decoding of the body, and the path sent as given.
bool configure(const CurlLibrary& curl, CURL* handle, const std::string& url, Exchange& exchange) {
    // Drops the options of the previous round, whose callback data and error buffer point into an
    // Exchange that is already destroyed.
    curl.easy_reset(handle);
    // libcurl reads numeric options as long, hence 0L, 1L and the cast below; taking the value by
    // copy turns string literals into pointers.
    const auto set = [&](CURLoption option, auto value) {
        return curl.easy_setopt(handle, option, value) == CURLE_OK;
    };
    return set(CURLOPT_URL, url.c_str()) && set(CURLOPT_PROTOCOLS_STR, "http,https") &&
           set(CURLOPT_PROXY, "") && set(CURLOPT_NOPROXY, "*") && set(CURLOPT_FOLLOWLOCATION, 0L) &&
           set(CURLOPT_PATH_AS_IS, 1L) && set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1)) &&
           set(CURLOPT_NOSIGNAL, 1L) && set(CURLOPT_ERRORBUFFER, exchange.error_buffer()) &&
           set(CURLOPT_HEADERFUNCTION, &Exchange::on_header) && set(CURLOPT_HEADERDATA, &exchange) &&
           set(CURLOPT_WRITEFUNCTION, &Exchange::on_body) && set(CURLOPT_WRITEDATA, &exchange);
}

} // namespace

struct Session::State {
    std::unique_ptr<CURL, EasyCleanup> handle;
    // Why there is no handle.
    Error unusable{"cannot start an HTTP client"};
};

Session::Session() : m_state(std::make_unique<State>()) {
    const auto& curl = curl_library();
    if (!curl) {
        m_state->unusable = curl.error();
        return;
    }
    // When easy_init() gives null, the default text of `unusable` stays and get() reports it.
    m_state->handle = std::unique_ptr<CURL, EasyCleanup>((*curl)->easy_init(), EasyCleanup{*curl});
}

Session::~Session() = default;

Result<void, TransferError> Session::get(const std::string& url, const RedirectPolicy& follow_redirect,
                                         ResponseSink& sink) {
    CURL* handle = m_state->handle.get();
    if (!handle)
        return fail(TransferError{TransferError::Stage::Request, m_state->unusable});
    const CurlLibrary& curl = *m_state->handle.get_deleter().curl;
    std::string current = url;
    // The count is of redirects already followed: with a limit of 20, up to 21 requests are sent,
    // and a redirect in answer to the 21st is the error.
    for (int redirects = 0;; ++redirects) {
        Exchange exchange(curl, handle, sink);
        if (!configure(curl, handle, current, exchange))
            return fail(TransferError{TransferError::Stage::Request, Error("cannot set up the request")});
        auto outcome = exchange.run();
        if (!outcome)
            return fail(outcome.take_error());
        if (!outcome->redirected_to)
            return {};

        if (redirects == max_redirects)
            return fail(TransferError{TransferError::Stage::Request, Error("too many redirects")});
        // The policy sees the address that answered this round, not the one the caller first asked
        // for.
        auto next = follow_redirect(current, *outcome->redirected_to);
        if (!next)
            return fail(TransferError{TransferError::Stage::Request, next.take_error()});
        current = std::move(*next);
    }
}

} // namespace platform::http
