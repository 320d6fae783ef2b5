#pragma once

#include "base/result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

struct sockaddr_storage;

namespace platform {

// An IPv4 or IPv6 address with a port.
class SocketAddress {
  public:
    using V4 = std::array<uint8_t, 4>;
    using V6 = std::array<uint8_t, 16>;

    SocketAddress(V4 address, uint16_t port) : m_address(address), m_port(port) {}
    SocketAddress(V6 address, uint16_t port) : m_address(address), m_port(port) {}

    // "a.b.c.d:port" or "[v6]:port", the forms the text() method writes.
    static Result<SocketAddress> parse(std::string_view text);
    // An IPv4 or IPv6 address in standard notation, without a port.
    static Result<std::variant<V4, V6>> parse_ip(std::string_view text);
    static SocketAddress from_sockaddr(const sockaddr_storage& storage);

    // The standard socket-address text: 127.0.0.1:41873, [::1]:9001.
    std::string text() const;
    // The address alone: 127.0.0.1, ::1.
    std::string ip_text() const;

    bool is_v4() const { return std::holds_alternative<V4>(m_address); }
    const std::variant<V4, V6>& address() const { return m_address; }
    uint16_t port() const { return m_port; }
    // Fills `storage` for connect() or bind(); returns the length to pass.
    unsigned to_sockaddr(sockaddr_storage& storage) const;

    bool operator==(const SocketAddress&) const = default;

  private:
    std::variant<V4, V6> m_address;
    uint16_t m_port;
};

} // namespace platform
