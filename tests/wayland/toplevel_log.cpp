#include "toplevel_log.h"

#include <map>
#include <regex>
#include <sstream>

namespace wayland_test {

std::vector<Toplevel> toplevels_in_trace(const std::string& trace) {
    // "[1234567.890]  -> xdg_toplevel@31.set_title("Quarn")"
    static const std::regex request(R"(-> (\w+)@(\d+)\.(\w+)\((.*)\)$)");
    static const std::regex new_toplevel(R"(new id xdg_toplevel@(\d+))");
    static const std::regex toplevel_argument(R"(^xdg_toplevel@(\d+)$)");
    static const std::regex text_argument(R"re(^"(.*)"$)re");

    std::vector<Toplevel> toplevels;
    std::map<std::string, std::size_t> live;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        std::smatch call;
        if (!std::regex_search(line, call, request))
            continue;
        const std::string interface = call[1], id = call[2], name = call[3], arguments = call[4];
        std::smatch match;
        if (interface == "xdg_surface" && name == "get_toplevel" &&
            std::regex_search(arguments, match, new_toplevel)) {
            live[match[1]] = toplevels.size();
            toplevels.emplace_back();
            continue;
        }
        const auto toplevel = live.find(id);
        if (interface != "xdg_toplevel" || toplevel == live.end())
            continue;
        Toplevel& window = toplevels[toplevel->second];
        if (name == "destroy")
            live.erase(toplevel);
        else if (name == "set_title" && std::regex_match(arguments, match, text_argument))
            window.title = match[1];
        else if (name == "set_app_id" && std::regex_match(arguments, match, text_argument))
            window.app_ids.push_back(match[1]);
        else if (name == "set_parent") {
            window.parent.reset();
            if (std::regex_match(arguments, match, toplevel_argument) && live.contains(match[1]))
                window.parent = live.at(match[1]);
        }
    }
    return toplevels;
}

} // namespace wayland_test
