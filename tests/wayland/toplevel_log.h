#pragma once

#include <optional>
#include <string>
#include <vector>

namespace wayland_test {

// A toplevel window as a client's WAYLAND_DEBUG=client trace shows it: the
// requests it made on its xdg_toplevel, in order.
struct Toplevel {
    std::string title;
    // Every application id the client set, the one in force last.
    std::vector<std::string> app_ids;
    // The toplevel set as its parent, as an index into the same list.
    std::optional<std::size_t> parent;
};

// The toplevels of one client, in the order it created them, read from its
// trace. A protocol object id is reused once its object is destroyed, so ids
// are followed through the trace rather than looked up at the end.
std::vector<Toplevel> toplevels_in_trace(const std::string& trace);

} // namespace wayland_test
