#include "http/session.h"

#include "base/gobject_ptr.h"
#include "http/response_state.h"

#include <libsoup/soup.h>

namespace platform::http {

namespace {

// As many as browsers follow; more is a loop.
constexpr int max_redirects = 20;

bool is_redirect(unsigned status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct UriUnref {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};

Result<GObjectPtr<SoupMessage>> new_get_message(const std::string& url) {
    GError* raw_error = nullptr;
    std::unique_ptr<GUri, UriUnref> uri(g_uri_parse(url.c_str(), GUriFlags(SOUP_HTTP_URI_FLAGS), &raw_error));
    GErrorPtr error(raw_error);
    if (!uri)
        return fail(Error(error->message));
    const char* scheme = g_uri_get_scheme(uri.get());
    const char* host = g_uri_get_host(uri.get());
    if ((g_strcmp0(scheme, "http") != 0 && g_strcmp0(scheme, "https") != 0) || !host || !*host)
        return fail(Error("not an http address: " + url));
    GObjectPtr<SoupMessage> message = adopt_gobject(soup_message_new_from_uri("GET", uri.get()));
    soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
    return message;
}

} // namespace

struct Session::State {
    GMainContext* context = nullptr;
    GObjectPtr<SoupSession> session;
};

Session::Session() : m_state(std::make_unique<State>()) {
    m_state->context = g_main_context_new();
    g_main_context_push_thread_default(m_state->context);
    // An explicit null resolver turns off the system's proxy settings and the
    // proxy variables of the environment.
    m_state->session = adopt_gobject(soup_session_new_with_options("proxy-resolver", nullptr, nullptr));
}

Session::~Session() {
    m_state->session.reset();
    g_main_context_pop_thread_default(m_state->context);
    g_main_context_unref(m_state->context);
}

Result<Response> Session::get(const std::string& url, const RedirectPolicy& follow_redirect) {
    std::string current = url;
    for (int redirects = 0;; ++redirects) {
        auto message = new_get_message(current);
        if (!message)
            return fail(message.take_error());
        GError* raw_error = nullptr;
        GObjectPtr<GInputStream> body =
            adopt_gobject(soup_session_send(m_state->session.get(), message->get(), nullptr, &raw_error));
        GErrorPtr error(raw_error);
        if (!body)
            return fail(Error(error->message));

        unsigned status = soup_message_get_status(message->get());
        const char* location =
            soup_message_headers_get_one(soup_message_get_response_headers(message->get()), "Location");
        if (!is_redirect(status) || !location)
            return Response(std::make_unique<Response::State>(std::move(*message), std::move(body)));

        if (redirects == max_redirects)
            return fail(Error("too many redirects"));
        auto next = follow_redirect(current, location);
        if (!next)
            return fail(next.take_error());
        g_input_stream_close(body.get(), nullptr, nullptr);
        current = std::move(*next);
    }
}

} // namespace platform::http
