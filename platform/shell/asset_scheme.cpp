/*
 * Answers page requests for asset URLs from the asset table. register_asset_scheme ties serve to a
 * web context together with a shared handle to the table. For each request serve turns the URL
 * into a table key, reads the decoded entry and hands status, body and content type to respond,
 * which finishes the request. Failures go through respond as well, as plain text with status 404
 * or 500.
 */
#include "shell/asset_scheme.h"

#include "base/gobject_ptr.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <string>

namespace platform::shell {

namespace {

void respond(WebKitURISchemeRequest* request, int status, const char* reason, std::string body,
             const std::string& content_type) {
    const auto length = static_cast<gint64>(body.size());
    const GBytesPtr bytes(g_bytes_new_take(g_strndup(body.data(), body.size()), body.size()));
    auto stream = adopt_gobject(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = adopt_gobject(webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), reason);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
    // The content type above reaches the engine but not the page's view of
    // the headers; scripts that fetch an asset see this one.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
    // The response takes ownership of the headers, so they are not released here, unlike the
    // objects held by smart pointers above.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto& assets = **static_cast<std::shared_ptr<const AssetTable>*>(data);
    const GUriPtr uri(g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr));
    const std::string host = uri && g_uri_get_host(uri.get()) ? g_uri_get_host(uri.get()) : "";
    const GMallocPtr<char> path(uri ? g_uri_unescape_string(g_uri_get_path(uri.get()), nullptr) : nullptr);

    if (host != "localhost" || !path) {
        respond(request, 404, "Not Found", "not found\n", "text/plain");
        return;
    }
    auto asset = assets.read(path.get());
    if (!asset) {
        respond(request, 500, "Internal Server Error", asset.error().message() + "\n", "text/plain");
        return;
    }
    if (!*asset) {
        respond(request, 404, "Not Found", "not found\n", "text/plain");
        return;
    }
    respond(request, 200, "OK", std::move((*asset)->content), (*asset)->content_type);
}

} // namespace

void register_asset_scheme(WebKitWebContext* context, std::shared_ptr<const AssetTable> assets) {
    // The callback data is a heap-allocated shared_ptr, which keeps the table alive for as long as
    // the registration lasts; the lambda deletes it when the context drops the scheme.
    webkit_web_context_register_uri_scheme(
        context, asset_scheme, serve, new std::shared_ptr<const AssetTable>(std::move(assets)),
        [](gpointer data) { delete static_cast<std::shared_ptr<const AssetTable>*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, asset_scheme);
    // Lets the application's pages fetch their own assets; other origins
    // still need the answer's consent, which it never gives.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, asset_scheme);
}

} // namespace platform::shell
