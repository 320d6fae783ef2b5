/*
 * Runs a libsoup server with a single handler that picks the answer by method and path and then
 * logs the request. Listening comes before any useful page, because the origin used in page and
 * export addresses is known only once the socket is bound. The handler is a static function that
 * gets the object back from its user-data pointer and passes the request on to answer.
 */
#include "standin_server.h"

#include "export_endpoint.h"
#include "health_endpoint.h"
#include "output.h"
#include "ui_page.h"

#include <sys/socket.h>

namespace standin {

StandinServer::StandinServer(HealthVariant health, std::optional<std::string> page)
    : m_server(platform::adopt_gobject(soup_server_new(nullptr, nullptr))), m_health(health),
      m_page(std::move(page)) {
    // The null path makes this the handler for all paths. The server keeps the bare this pointer,
    // so the object must stay at the same address for as long as requests can arrive.
    soup_server_add_handler(m_server.get(), nullptr, on_request, this, nullptr);
}

platform::Result<platform::SocketAddress> StandinServer::listen(const platform::SocketAddress& address) {
    sockaddr_storage storage{};
    const unsigned length = address.to_sockaddr(storage);
    auto socket_address = platform::adopt_gobject(g_socket_address_new_from_native(&storage, length));
    GError* raw_error = nullptr;
    if (!soup_server_listen(m_server.get(), socket_address.get(), static_cast<SoupServerListenOptions>(0),
                            &raw_error)) {
        const platform::GErrorPtr error(raw_error);
        return platform::fail(platform::Error(error->message));
    }

    GSList* listeners = soup_server_get_listeners(m_server.get());
    // Starts as the requested address, so a failed lookup of the local address falls back to it
    // and does not turn a working listener into an error.
    platform::SocketAddress bound = address;
    if (listeners) {
        GError* local_error = nullptr;
        auto local =
            platform::adopt_gobject(g_socket_get_local_address(G_SOCKET(listeners->data), &local_error));
        const platform::GErrorPtr local_error_owner(local_error);
        sockaddr_storage bound_storage{};
        if (local && g_socket_address_to_native(local.get(), &bound_storage, sizeof bound_storage, nullptr))
            bound = platform::SocketAddress::from_sockaddr(bound_storage);
    }
    // Frees the list cells only; the sockets in them still belong to the server.
    g_slist_free(listeners);
    m_origin = "http://" + bound.text();
    return bound;
}

void StandinServer::on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable* query,
                               gpointer self) {
    static_cast<StandinServer*>(self)->answer(message, path, query);
}

// The method is checked before the path, so a POST to an unknown path gets 405 and not 404. The
// branches only fill in the message; the log line comes last because it includes the status they
// set.
void StandinServer::answer(SoupServerMessage* message, std::string_view path, GHashTable* query) {
    const std::string_view method = soup_server_message_get_method(message);
    if (method != "GET" && method != "HEAD") {
        soup_server_message_set_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
        soup_message_headers_replace(soup_server_message_get_response_headers(message), "Allow", "GET, HEAD");
    } else if (path == "/") {
        const std::string page = m_page ? *m_page : render_ui_page(m_origin);
        soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
        // The page string dies at the end of this branch, so libsoup must copy it. The "not found"
        // text below has static storage and can be used in place.
        soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY, page.data(),
                                         page.size());
    } else if (path == "/api/v1/page-loaded") {
        soup_server_message_set_status(message, SOUP_STATUS_NO_CONTENT, nullptr);
    } else if (path == HealthEndpoint::path) {
        HealthEndpoint::answer(message, m_health);
    } else if (path.starts_with("/exports/")) {
        answer_export(message, path, query, m_origin);
    } else {
        static constexpr std::string_view not_found = "not found\n";
        soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
        soup_server_message_set_response(message, "text/plain; charset=utf-8", SOUP_MEMORY_STATIC,
                                         not_found.data(), not_found.size());
    }

    std::string line = "request: " + std::string(method) + " " + std::string(path);
    if (const char* raw_query = g_uri_get_query(soup_server_message_get_uri(message)))
        line += "?" + std::string(raw_query);
    // One request is one line, whatever bytes its target holds.
    for (char& c : line) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
        // text would turn into question marks.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    // Appended after the loop, which would have replaced the closing newline too.
    line += " -> " + std::to_string(soup_server_message_get_status(message)) + "\n";
    write_stdout(line);
}

} // namespace standin
