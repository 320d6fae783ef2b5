/*
 * Runs a small HTTP server on its own thread and, separately, reserves a port where nothing
 * listens. The constructor starts listening on the caller's thread before it starts the loop, so
 * the port is known once the object exists. Requests are handled on the loop's thread while tests
 * set bodies and read the log from theirs, so m_mutex guards m_file, m_page and m_requests.
 * Teardown has to stop the loop and join the thread before it releases the server and the context.
 */
#include "test_server.h"

#include "loopback_socket.h"

#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace quarn_test {

TestServer::TestServer(const std::string& address_text) {
    m_context = g_main_context_new();
    m_loop = g_main_loop_new(m_context, FALSE);
    // The server attaches its sources to the thread-default context at the
    // time it starts listening.
    g_main_context_push_thread_default(m_context);
    m_server = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(m_server, nullptr, &TestServer::handle, this, nullptr);
    GError* error = nullptr;
    GInetAddress* loopback = g_inet_address_new_from_string(address_text.c_str());
    // Port 0 lets the system pick a free port, so servers that run side by side do not collide.
    // The number chosen is read back from the server's URI below.
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    gboolean listening = soup_server_listen(m_server, address, SoupServerListenOptions(0), &error);
    g_object_unref(address);
    g_object_unref(loopback);
    g_main_context_pop_thread_default(m_context);
    if (!listening) {
        std::string text = error->message;
        g_error_free(error);
        throw std::runtime_error("test server cannot listen: " + text);
    }
    GSList* uris = soup_server_get_uris(m_server);
    m_port = static_cast<uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    bool v6 = address_text.find(':') != std::string::npos;
    m_authority = (v6 ? "[" + address_text + "]" : address_text) + ":" + std::to_string(m_port);
    // Started last, when the port and authority are already set. The thread-default context
    // belongs to a single thread, so the push made during construction does not count here.
    m_thread = std::thread([this] {
        g_main_context_push_thread_default(m_context);
        g_main_loop_run(m_loop);
        g_main_context_pop_thread_default(m_context);
    });
}

TestServer::~TestServer() {
    // The quit is queued in the loop's context instead of being called directly. A direct call
    // made before g_main_loop_run() begins would have no effect, and the join would then wait
    // forever.
    g_main_context_invoke(
        m_context,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        m_loop);
    m_thread.join();
    g_main_context_push_thread_default(m_context);
    soup_server_disconnect(m_server);
    g_object_unref(m_server);
    g_main_context_pop_thread_default(m_context);
    g_main_loop_unref(m_loop);
    g_main_context_unref(m_context);
}

std::string TestServer::url(const std::string& path) const {
    return "http://" + m_authority + path;
}

void TestServer::set_file(std::string body) {
    std::lock_guard lock(m_mutex);
    m_file = std::move(body);
}

void TestServer::set_page(std::string html) {
    std::lock_guard lock(m_mutex);
    m_page = std::move(html);
}

// Returns a copy made under the lock, so the caller can examine it while further requests are
// being added.
std::vector<TestServer::Request> TestServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void TestServer::handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                        gpointer self) {
    static_cast<TestServer*>(self)->serve(message, path);
}

void TestServer::serve(SoupServerMessage* message, const char* path) {
    std::string route = path;
    std::string file;
    std::string page;
    {
        std::lock_guard lock(m_mutex);
        const char* host =
            soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Host");
        // Logged before the route is looked at, so unknown paths are recorded too. A missing Host
        // header becomes empty text, because a std::string cannot be built from null.
        m_requests.push_back({route, host ? host : ""});
        file = m_file;
        page = m_page;
    }
    auto respond = [message](unsigned status, const std::string& body) {
        soup_server_message_set_status(message, status, nullptr);
        // The body may be a local or a temporary that is gone before the response is sent, so
        // libsoup has to take its own copy.
        soup_server_message_set_response(message, "application/octet-stream", SOUP_MEMORY_COPY, body.data(),
                                         body.size());
    };
    if (route == "/file") {
        respond(200, file);
    } else if (route == "/page") {
        soup_server_message_set_status(message, 200, nullptr);
        soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY, page.data(),
                                         page.size());
    } else if (route == "/empty") {
        respond(200, "");
    } else if (route.starts_with("/status/")) {
        // The prefix has eight characters, so "/status/503" leaves "503".
        respond(static_cast<unsigned>(std::stoul(route.substr(8))), "no such export");
    } else if (route == "/redirect") {
        const char* query = g_uri_get_query(soup_server_message_get_uri(message));
        // Sent as given, so that a test controls the exact text of the header.
        soup_server_message_set_status(message, 302, nullptr);
        soup_message_headers_replace(soup_server_message_get_response_headers(message), "Location",
                                     query ? query : "/");
    } else if (route == "/truncated") {
        // Taking the connection over from libsoup allows a response whose length is untrue: the
        // close comes with 900 of the promised bytes still missing.
        GIOStream* connection = soup_server_message_steal_connection(message);
        std::string raw = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'x');
        g_output_stream_write_all(g_io_stream_get_output_stream(connection), raw.data(), raw.size(), nullptr,
                                  nullptr, nullptr);
        g_io_stream_close(connection, nullptr, nullptr);
        g_object_unref(connection);
    } else {
        respond(404, "not found");
    }
}

DeadPort::DeadPort() {
    const LoopbackSocket reserved = bind_loopback(Listen::No);
    // This object now owns the descriptor. Keeping it open is what reserves the port until the
    // destructor closes it.
    m_fd = reserved.fd;
    m_port = reserved.port;
}

DeadPort::~DeadPort() {
    ::close(m_fd);
}

} // namespace quarn_test
