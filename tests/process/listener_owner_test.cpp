#include "process/listener_owner.h"

#include "process/spawn.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace platform;
using namespace platform::process;

namespace {

// A socket of this process listening on `family`'s loopback or wildcard
// address; the port the system chose.
struct Listening {
    UniqueFd socket;
    uint16_t port = 0;
};

Listening listen_on(int family, bool wildcard) {
    Listening listening{UniqueFd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0))};
    // Zeroed, so the port stays 0 and bind lets the system choose a free one; getsockname then
    // reads it back.
    sockaddr_storage address{};
    socklen_t length;
    if (family == AF_INET) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(address);
        v4.sin_family = AF_INET;
        v4.sin_addr.s_addr = htonl(wildcard ? INADDR_ANY : INADDR_LOOPBACK);
        length = sizeof v4;
    } else {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = wildcard ? in6addr_any : in6addr_loopback;
        length = sizeof v6;
    }
    // A failure at any step returns an empty socket and port 0, which the test's assertion on the
    // socket catches.
    if (::bind(listening.socket.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listening.socket.get(), 1) != 0 ||
        ::getsockname(listening.socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    listening.port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in&>(address).sin_port
                                             : reinterpret_cast<sockaddr_in6&>(address).sin6_port);
    return listening;
}

// The address asked about is IPv4 even when the listener is IPv6.
SocketAddress loopback(uint16_t port) {
    return SocketAddress(SocketAddress::V4{127, 0, 0, 1}, port);
}

TEST(ListenerOwner, OnlyAListenerThatAConnectionReachesAndTheTreeHoldsPasses) {
    SpawnOptions options;
    options.program = "/bin/sleep";
    options.args = {"300"};
    auto stranger = spawn(options);
    ASSERT_TRUE(stranger);

    struct Case {
        const char* name;
        int family;
        bool wildcard;
        bool held_by_this_process;
        bool passes;
    };
    // The IPv6 wildcard passes because such a socket also takes IPv4 connections on Linux by
    // default, while one bound to ::1 does not.
    const Case cases[] = {
        {"loopback, ours", AF_INET, false, true, true},
        {"IPv4 wildcard, ours", AF_INET, true, true, true},
        {"IPv6 wildcard, ours", AF_INET6, true, true, true},
        {"loopback, another tree's", AF_INET, false, false, false},
        // [::1] does not answer 127.0.0.1: nothing that listens there counts.
        {"IPv6 loopback only", AF_INET6, false, true, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Has to outlive the query below, as the port is listened on only while this socket is
        // open.
        const auto listening = listen_on(each.family, each.wildcard);
        ASSERT_TRUE(listening.socket);
        const pid_t tree = each.held_by_this_process ? ::getpid() : stranger->process.tree_root();
        const auto held = listener_held_by_tree(loopback(listening.port), tree);
        // Keeps a failed lookup apart from a lookup that answers false, which two of the cases
        // expect.
        ASSERT_TRUE(held);
        EXPECT_EQ(*held, each.passes);
    }
    EXPECT_TRUE(stranger->process.kill());
}

} // namespace
