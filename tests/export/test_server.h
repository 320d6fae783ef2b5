#pragma once

#include <libsoup/soup.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quarn_test {

// A real HTTP server on a loopback address (127.0.0.1 unless told otherwise)
// and a port of its own, served by a thread of its own. Paths:
//   /file        200 with the body given to set_file()
//   /page        200 with the HTML document given to set_page()
//   /empty       200 with an empty body
//   /status/N    status N with a short body
//   /truncated   promises 1000 bytes, sends 100, then drops the connection
//   /redirect?U  302 to the address U (the query, undecoded)
class TestServer {
  public:
    struct Request {
        std::string path;
        std::string host_header;
    };

    explicit TestServer(const std::string& address = "127.0.0.1");
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    uint16_t port() const { return m_port; }
    // "http://ADDRESS:PORT" followed by `path`.
    std::string url(const std::string& path) const;
    void set_file(std::string body);
    void set_page(std::string html);
    std::vector<Request> requests() const;

  private:
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self);
    void serve(SoupServerMessage* message, const char* path);

    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    SoupServer* m_server = nullptr;
    std::string m_authority;
    uint16_t m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::string m_file;
    std::string m_page;
    std::vector<Request> m_requests;
};

// A loopback port that is bound but not listening: connecting to it is
// refused for as long as the object lives.
class DeadPort {
  public:
    DeadPort();
    ~DeadPort();
    DeadPort(const DeadPort&) = delete;
    DeadPort& operator=(const DeadPort&) = delete;
    uint16_t port() const { return m_port; }

  private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

} // namespace quarn_test
