#pragma once

#include "base/gobject_ptr.h"
#include "base/result.h"
#include "base/socket_address.h"
#include "standin_options.h"

#include <libsoup/soup.h>

#include <string>

namespace standin {

// The HTTP/1.1 server: the page at "/", the health answer and the exports.
// It writes one line per request to standard output.
class StandinServer {
  public:
    // `page`, when given, is served at "/" instead of the built-in page.
    StandinServer(HealthVariant health, std::optional<std::string> page);

    // Starts listening on `address` and returns the address it listens on
    // (the port filled in when `address` asked for port 0).
    platform::Result<platform::SocketAddress> listen(const platform::SocketAddress& address);

  private:
    static void on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable* query,
                           gpointer self);
    void answer(SoupServerMessage* message, std::string_view path, GHashTable* query);

    platform::GObjectPtr<SoupServer> m_server;
    HealthVariant m_health;
    std::optional<std::string> m_page;
    std::string m_origin;
};

} // namespace standin
