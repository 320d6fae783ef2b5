/*
 * Works out a search path from the text a login shell printed and the program's own path.
 * login_path_from_output cuts the shell's path out of its text, and merge_search_path joins it
 * with the own path. Repeats are found by same_directory, which compares names only and does not
 * look at the file system, so symbolic links and ".." are not resolved.
 */
#include "runtime/search_path.h"

#include "base/utf8.h"

#include <vector>

namespace quarn {

namespace {

// "/usr//bin/." becomes "/", "usr", "bin". The parts are views into `path` and must not outlive
// its text.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    if (path.starts_with('/')) {
        parts.emplace_back("/");
    } else if (path == "." || path.starts_with("./")) {
        // Only a leading "." counts: "./bin" is not "bin".
        parts.emplace_back(".");
        path.remove_prefix(1);
    }
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

// Empty entries are visited too: "a::b" gives "a", "" and "b", and an empty path gives one empty
// entry.
template <typename Visit> void for_each_entry(std::string_view path, Visit visit) {
    while (true) {
        const size_t colon = path.find(':');
        visit(path.substr(0, colon));
        if (colon == std::string_view::npos)
            return;
        path.remove_prefix(colon + 1);
    }
}

} // namespace

bool same_directory(std::string_view a, std::string_view b) {
    return components(a) == components(b);
}

std::optional<std::string> login_path_from_output(std::string_view output) {
    const std::string text = platform::decode_utf8_lossy(output);
    const size_t marker = text.rfind(search_path_marker);
    if (marker == std::string::npos)
        return std::nullopt;
    const std::string_view answer =
        platform::trim_unicode_white_space(std::string_view(text).substr(marker + search_path_marker.size()));
    if (answer.empty())
        return std::nullopt;
    return std::string(answer);
}

std::optional<std::string> merge_search_path(std::optional<std::string_view> login_path,
                                             std::string_view own_path) {
    std::vector<std::string_view> directories;
    const auto add = [&](std::string_view entry) {
        // An empty entry in PATH stands for the current directory, so it is left out.
        if (entry.empty())
            return;
        for (const auto directory : directories) {
            if (same_directory(directory, entry))
                return;
        }
        // The first spelling wins: after "/usr/bin/", a later "/usr/bin" is dropped.
        directories.push_back(entry);
    };
    if (login_path)
        for_each_entry(*login_path, add);
    for_each_entry(own_path, add);

    std::string joined;
    for (const auto directory : directories) {
        if (!joined.empty())
            joined += ':';
        joined += directory;
    }
    if (joined == own_path)
        return std::nullopt;
    return joined;
}

} // namespace quarn
