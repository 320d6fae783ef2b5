/*
 * Checks that address text survives parsing and writing unchanged, and that near misses are
 * refused.
 */
#include "base/socket_address.h"

#include <gtest/gtest.h>

using platform::SocketAddress;

TEST(SocketAddress, ParsesAndWritesTheStandardText) {
    // Covers both ends of the port range, 0 and 65535.
    const char* round_trips[] = {"127.0.0.1:41873", "0.0.0.0:0", "[::1]:9001", "[fe80::1]:65535"};
    for (const char* text : round_trips) {
        const auto parsed = SocketAddress::parse(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(parsed->text(), text);
    }
    // Includes a host name, IPv6 without brackets, IPv4 with them, missing ports and signed ones.
    const char* rejected[] = {
        "127.0.0.1",    "localhost:80",  "::1:80",        "[::1]",          "127.0.0.1:65536",
        "127.0.0.1:-1", "127.0.0.1:+80", "127.0.0.1: 80", "[127.0.0.1]:80", ""};
    for (const char* text : rejected)
        EXPECT_FALSE(SocketAddress::parse(text)) << text;
}
