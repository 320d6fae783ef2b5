/*
 * Decides whether a process tree holds the sockets that a connection to an address could reach. It
 * asks the kernel's socket diagnostics for listeners of both families, keeps those matching port
 * and address, and gives up at once if one belongs to another user. The remaining inodes are then
 * looked for among the open descriptors of the root and its descendants, read from /proc, and
 * crossed off as they turn up. The answer is true only once none is left, so whatever cannot be
 * read counts against the tree.
 */
#include "process/listener_owner.h"

#include "base/unique_fd.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace platform::process {

namespace {

// Bounds the walk through /proc. A holder beyond this many processes is not found, which makes the
// answer false.
constexpr size_t process_limit = 4096;

// The inode is kept as decimal text because that is how the descriptor links in /proc show it.
struct Listener {
    uid_t uid;
    std::string inode;
};

// N comes from the address type, so an IPv4 comparison reads just the first 4 of the 16 bytes in
// the kernel's address field.
template <size_t N> bool same_bytes(const void* raw, const std::array<uint8_t, N>& bytes) {
    return std::memcmp(raw, bytes.data(), N) == 0;
}

SocketAddress::V6 mapped(const SocketAddress::V4& v4) {
    SocketAddress::V6 v6{};
    v6[10] = v6[11] = 0xFF;
    std::copy(v4.begin(), v4.end(), v6.begin() + 12);
    return v6;
}

// Whether a connection to `address` may arrive at a socket of `family`
// listening on `local` (that address itself, or a wildcard of either family,
// IPv4-mapped forms included).
bool reaches(int family, const void* local, const SocketAddress& address) {
    const SocketAddress::V4 any4{};
    const SocketAddress::V6 any6{};
    if (const auto* v4 = std::get_if<SocketAddress::V4>(&address.address())) {
        if (family == AF_INET)
            return same_bytes(local, *v4) || same_bytes(local, any4);
        // An IPv6 socket can also accept IPv4 connections, so its local address is compared with
        // ::, the mapped address and ::ffff:0.0.0.0.
        return same_bytes(local, any6) || same_bytes(local, mapped(*v4)) || same_bytes(local, mapped(any4));
    }
    return family == AF_INET6 &&
           (same_bytes(local, any6) || same_bytes(local, std::get<SocketAddress::V6>(address.address())));
}

// Adds the TCP sockets of `family` listening where a connection to `address`
// may arrive, as the kernel's socket diagnostics list them. Asking for
// listeners only keeps this cheap: the kernel then walks its table of
// listening sockets alone, where the text tables in /proc walk every
// connection on the machine, twice a file. A system without IPv6 has no
// IPv6 listeners.
Result<void> collect_listeners(int family, const SocketAddress& address, std::vector<Listener>& found) {
    UniqueFd diag(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!diag)
        return fail(Error::from_syscall("socket", errno, "socket diagnostics"));
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // A dump answers with a series of messages, possibly spread over several datagrams, that ends
    // with NLMSG_DONE.
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.request.sdiag_family = static_cast<uint8_t>(family);
    ask.request.sdiag_protocol = IPPROTO_TCP;
    // The field is a bit mask of states, not a state number: TCP_LISTEN is 10, so bit 10 is set.
    ask.request.idiag_states = 1u << TCP_LISTEN;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diag.get(), &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
        return fail(Error::from_syscall("sendto", errno, "socket diagnostics"));

    alignas(nlmsghdr) char buffer[16384];
    while (true) {
        ssize_t got = ::recv(diag.get(), buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(Error::from_syscall("recv", errno, "socket diagnostics"));
        if (got == 0)
            return fail(Error("the socket diagnostics ended without their last message"));
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, got);
             message = NLMSG_NEXT(message, got)) {
            if (message->nlmsg_type == NLMSG_DONE)
                return {};
            if (message->nlmsg_type == NLMSG_ERROR) {
                // The kernel sends the errno negated: -2 turns into 2, ENOENT.
                const int error = -static_cast<const nlmsgerr*>(NLMSG_DATA(message))->error;
                if (family == AF_INET6 && error == ENOENT)
                    return {};
                return fail(Error::from_syscall("sock_diag", error, "socket diagnostics"));
            }
            if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY)
                continue;
            const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
            // The request names no port, so listeners on other ports arrive too and are dropped
            // here. The port comes in network byte order.
            if (ntohs(socket->id.idiag_sport) == address.port() &&
                reaches(family, socket->id.idiag_src, address))
                found.push_back({socket->idiag_uid, std::to_string(socket->idiag_inode)});
        }
    }
}

// `root` and its descendants, breadth first, at most process_limit of them.
std::vector<pid_t> process_tree(pid_t root) {
    std::vector<pid_t> tree{root};
    // The vector is both the result and the queue. It is walked by index because push_back may
    // move its elements.
    for (size_t next = 0; next < tree.size() && tree.size() < process_limit; ++next) {
        const std::string tasks = "/proc/" + std::to_string(tree[next]) + "/task";
        DIR* dir = ::opendir(tasks.c_str());
        if (!dir)
            continue;
        // The kernel lists children per thread, so the lists of all threads are needed to find
        // every child of the process.
        while (const dirent* task = ::readdir(dir)) {
            if (task->d_name[0] == '.')
                continue;
            std::ifstream children(tasks + "/" + task->d_name + "/children");
            for (pid_t child; children >> child && tree.size() < process_limit;)
                tree.push_back(child);
        }
        ::closedir(dir);
    }
    return tree;
}

// Removes from `wanted` the socket inodes that `pid` holds open.
void strike_held(pid_t pid, std::vector<std::string>& wanted) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(fds.c_str());
    // A process that has ended or may not be inspected strikes nothing, and its sockets stay
    // wanted.
    if (!dir)
        return;
    char target[64];
    while (const dirent* fd = ::readdir(dir)) {
        if (fd->d_name[0] == '.')
            continue;
        const ssize_t length = ::readlinkat(::dirfd(dir), fd->d_name, target, sizeof target - 1);
        if (length <= 0)
            continue;
        const std::string_view link(target, static_cast<size_t>(length));
        if (!link.starts_with("socket:[") || !link.ends_with(']'))
            continue;
        // Drops the 8 characters in front and the closing bracket: "socket:[12345]" has 14
        // characters, so 5 are taken from position 8, giving "12345".
        const auto inode = link.substr(8, link.size() - 9);
        std::erase_if(wanted, [&](const std::string& one) { return one == inode; });
    }
    ::closedir(dir);
}

} // namespace

Result<bool> listener_held_by_tree(const SocketAddress& address, pid_t tree_root) {
    if (tree_root <= 0)
        return fail(Error("no process tree to look in"));
    std::vector<Listener> listeners;
    for (const int family : {AF_INET, AF_INET6})
        if (auto collected = collect_listeners(family, address, listeners); !collected)
            return fail(collected.error());
    // This must come before the walk: with nothing wanted, the first process would already count
    // as holding everything.
    if (listeners.empty())
        return false;
    std::vector<std::string> wanted;
    for (const auto& listener : listeners) {
        // One foreign listener settles the answer, since the connection might arrive there; /proc
        // need not be read.
        if (listener.uid != ::geteuid())
            return false;
        wanted.push_back(listener.inode);
    }
    for (const pid_t pid : process_tree(tree_root)) {
        // Different processes may hold different sockets. With 501 and 502 wanted, a parent
        // holding 501 leaves 502, and a child holding 502 empties the list.
        strike_held(pid, wanted);
        if (wanted.empty())
            return true;
    }
    return false;
}

} // namespace platform::process
