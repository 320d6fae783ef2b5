#include "runtime/loopback_address.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

TEST(LoopbackAddress, IsAFreePortOnTheIpv4Loopback) {
    auto address = quarn::free_loopback_addr();
    ASSERT_TRUE(address) << address.error().message();
    EXPECT_EQ(address->ip_text(), "127.0.0.1");
    // Port 0 only asks bind() to choose a port; nobody could connect to it.
    EXPECT_NE(address->port(), 0);
    // The probing socket is closed again, so the port can be taken.
    sockaddr_storage storage;
    const socklen_t length = address->to_sockaddr(storage);
    const int taker = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(taker, 0);
    EXPECT_EQ(::bind(taker, reinterpret_cast<sockaddr*>(&storage), length), 0);
    ::close(taker);
}
