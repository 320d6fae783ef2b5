/*
 * Converts addresses between text, the socket API's structures and a variant of 4 or 16 raw bytes.
 * The bytes stay in network order throughout, so they are copied as they are, while the port is
 * held in host order and swapped at the structure boundary. Parsing hands the address part to
 * inet_pton and checks the port itself.
 */
#include "base/socket_address.h"

#include <arpa/inet.h>
#include <charconv>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform {

Result<std::variant<SocketAddress::V4, SocketAddress::V6>> SocketAddress::parse_ip(std::string_view text) {
    // inet_pton needs a terminating null, which a string_view does not promise.
    const std::string copy(text);
    V4 v4;
    if (inet_pton(AF_INET, copy.c_str(), v4.data()) == 1)
        return std::variant<V4, V6>(v4);
    V6 v6;
    if (inet_pton(AF_INET6, copy.c_str(), v6.data()) == 1)
        return std::variant<V4, V6>(v6);
    return fail(Error("invalid IP address syntax"));
}

Result<SocketAddress> SocketAddress::parse(std::string_view text) {
    const Error invalid("invalid socket address syntax");
    // The last colon is the separator, since an IPv6 host has colons of its own: "[::1]:9001"
    // splits into "[::1]" and "9001".
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return fail(invalid);
    std::string_view host = text.substr(0, colon);
    const std::string_view port_text = text.substr(colon + 1);

    uint16_t port = 0;
    // Signs, spaces and an empty port are refused here. A value such as 70000 gets through with
    // its five digits and fails below, where from_chars reports it out of range for uint16_t.
    if (port_text.empty() || port_text.size() > 5 ||
        port_text.find_first_not_of("0123456789") != std::string_view::npos)
        return fail(invalid);
    const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (error != std::errc() || end != port_text.data() + port_text.size())
        return fail(invalid);

    const std::string copy(host.starts_with('[') && host.ends_with(']') ? host.substr(1, host.size() - 2)
                                                                        : host);
    if (host.starts_with('[') && host.ends_with(']')) {
        V6 v6;
        if (inet_pton(AF_INET6, copy.c_str(), v6.data()) == 1)
            return SocketAddress(v6, port);
        return fail(invalid);
    }
    // Without brackets only IPv4 is tried, so "::1:9001" is refused although its host part "::1"
    // is a valid IPv6 address.
    V4 v4;
    if (inet_pton(AF_INET, copy.c_str(), v4.data()) == 1)
        return SocketAddress(v4, port);
    return fail(invalid);
}

SocketAddress SocketAddress::from_sockaddr(const sockaddr_storage& storage) {
    // Any family other than AF_INET6 is read as IPv4, so the caller must pass one of these two.
    if (storage.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(storage);
        V6 v6;
        std::memcpy(v6.data(), &in6.sin6_addr, 16);
        return SocketAddress(v6, ntohs(in6.sin6_port));
    }
    const auto& in4 = reinterpret_cast<const sockaddr_in&>(storage);
    V4 v4;
    std::memcpy(v4.data(), &in4.sin_addr, 4);
    return SocketAddress(v4, ntohs(in4.sin_port));
}

std::string SocketAddress::ip_text() const {
    // Large enough for the longest IPv6 text and its terminating null, hence for IPv4 too.
    char buffer[INET6_ADDRSTRLEN];
    if (const auto* v4 = std::get_if<V4>(&m_address))
        inet_ntop(AF_INET, v4->data(), buffer, sizeof buffer);
    else
        inet_ntop(AF_INET6, std::get<V6>(m_address).data(), buffer, sizeof buffer);
    return buffer;
}

std::string SocketAddress::text() const {
    const std::string ip = ip_text();
    const std::string port = std::to_string(m_port);
    return is_v4() ? ip + ":" + port : "[" + ip + "]:" + port;
}

unsigned SocketAddress::to_sockaddr(sockaddr_storage& storage) const {
    // Clears the fields not set below, among them the IPv6 flow information and scope id.
    std::memset(&storage, 0, sizeof storage);
    if (const auto* v4 = std::get_if<V4>(&m_address)) {
        auto& in4 = reinterpret_cast<sockaddr_in&>(storage);
        in4.sin_family = AF_INET;
        in4.sin_port = htons(m_port);
        std::memcpy(&in4.sin_addr, v4->data(), 4);
        return sizeof(sockaddr_in);
    }
    auto& in6 = reinterpret_cast<sockaddr_in6&>(storage);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(m_port);
    std::memcpy(&in6.sin6_addr, std::get<V6>(m_address).data(), 16);
    return sizeof(sockaddr_in6);
}

} // namespace platform
