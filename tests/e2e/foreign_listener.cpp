// Listens on the address given as "HOST:PORT" and answers every connection
// as a healthy local service would, until it is killed: another program that
// took the service's port first.
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string address = argv[1];
    const auto colon = address.rfind(':');
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_port = htons(static_cast<uint16_t>(std::atoi(address.c_str() + colon + 1)));
    if (colon == std::string::npos ||
        inet_pton(AF_INET, address.substr(0, colon).c_str(), &bound.sin_addr) != 1)
        return 2;
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    if (bind(listener, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 || listen(listener, 16) != 0)
        return 1;
    static constexpr char answer[] =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
        "Content-Length: 33\r\n\r\n{\"status\":\"ok\",\"service\":\"quarn\"}";
    while (true) {
        const int connection = accept(listener, nullptr, nullptr);
        if (connection < 0)
            continue;
        char request[4096];
        [[maybe_unused]] const auto got = read(connection, request, sizeof request);
        [[maybe_unused]] const auto sent = write(connection, answer, std::strlen(answer));
        close(connection);
    }
}
