#include "process/listener_owner.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace platform::process {

namespace {

constexpr size_t process_limit = 4096;
constexpr const char* listen_state = "0A";

struct Listener {
    unsigned long uid;
    std::string inode;
};

// An address as /proc/net/tcp and tcp6 print it: each 32-bit word of the
// address in memory, as this machine reads it, in hexadecimal.
template <size_t N> std::string kernel_text(const std::array<uint8_t, N>& bytes) {
    std::string text;
    for (size_t at = 0; at < N; at += 4) {
        uint32_t word;
        std::memcpy(&word, bytes.data() + at, sizeof word);
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", word);
        text += hex;
    }
    return text;
}

SocketAddress::V6 mapped(const SocketAddress::V4& v4) {
    SocketAddress::V6 v6{};
    v6[10] = v6[11] = 0xFF;
    std::copy(v4.begin(), v4.end(), v6.begin() + 12);
    return v6;
}

// The local addresses, in the kernel's text, whose listeners a connection to
// `address` may reach.
std::vector<std::string> reaching(const SocketAddress& address) {
    const SocketAddress::V6 any6{};
    std::vector<std::string> texts{kernel_text(any6)};
    if (address.is_v4()) {
        const auto& v4 = std::get<SocketAddress::V4>(address.address());
        const SocketAddress::V4 any4{};
        for (const auto& text :
             {kernel_text(v4), kernel_text(any4), kernel_text(mapped(v4)), kernel_text(mapped(any4))})
            texts.push_back(text);
    } else {
        texts.push_back(kernel_text(std::get<SocketAddress::V6>(address.address())));
    }
    return texts;
}

// The listening sockets of one table (/proc/net/tcp or tcp6) on those
// addresses and `port`. A missing table (no IPv6) has none.
void collect_listeners(const char* table, const std::vector<std::string>& addresses, uint16_t port,
                       std::vector<Listener>& found) {
    std::ifstream in(table);
    char port_hex[5];
    std::snprintf(port_hex, sizeof port_hex, "%04X", port);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, inode;
        unsigned long uid = 0, timeout = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
              timeout >> inode))
            continue;
        const auto colon = local.find(':');
        if (state != listen_state || colon == std::string::npos || local.substr(colon + 1) != port_hex)
            continue;
        if (std::find(addresses.begin(), addresses.end(), local.substr(0, colon)) != addresses.end())
            found.push_back({uid, inode});
    }
}

// `root` and its descendants, breadth first, at most process_limit of them.
std::vector<pid_t> process_tree(pid_t root) {
    std::vector<pid_t> tree{root};
    for (size_t next = 0; next < tree.size() && tree.size() < process_limit; ++next) {
        const std::string tasks = "/proc/" + std::to_string(tree[next]) + "/task";
        DIR* dir = ::opendir(tasks.c_str());
        if (!dir)
            continue;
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
        const auto inode = link.substr(8, link.size() - 9);
        std::erase_if(wanted, [&](const std::string& one) { return one == inode; });
    }
    ::closedir(dir);
}

} // namespace

Result<bool> listener_held_by_tree(const SocketAddress& address, pid_t tree_root) {
    if (tree_root <= 0)
        return fail(Error("no process tree to look in"));
    const auto addresses = reaching(address);
    std::vector<Listener> listeners;
    collect_listeners("/proc/net/tcp", addresses, address.port(), listeners);
    collect_listeners("/proc/net/tcp6", addresses, address.port(), listeners);
    if (listeners.empty())
        return false;
    std::vector<std::string> wanted;
    for (const auto& listener : listeners) {
        if (listener.uid != ::geteuid())
            return false;
        wanted.push_back(listener.inode);
    }
    for (const pid_t pid : process_tree(tree_root)) {
        strike_held(pid, wanted);
        if (wanted.empty())
            return true;
    }
    return false;
}

} // namespace platform::process
