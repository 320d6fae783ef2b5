/*
 * Answers questions about URL schemes and drive letters, and turns a UrlRecord back into text. The
 * scheme helpers share one table, and serialize() joins the parts in URL order, leaving the path
 * to serialize_path(). Nothing is encoded or checked here, so the text is only as well formed as
 * the fields.
 */
#include "url/url_record.h"

#include "url/code_points.h"

namespace platform::url {

namespace {

struct SpecialScheme {
    std::string_view name;
    std::optional<uint16_t> port;
};

constexpr SpecialScheme special_schemes[] = {
    {"ftp", 21}, {"file", std::nullopt}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443},
};

// The comparison is exact, so a scheme must arrive in lower case: "HTTP" is not found.
const SpecialScheme* find_special(std::string_view scheme) {
    for (const auto& special : special_schemes) {
        if (special.name == scheme)
            return &special;
    }
    return nullptr;
}

} // namespace

bool is_special_scheme(std::string_view scheme) {
    return find_special(scheme) != nullptr;
}

// Nothing means either an unknown scheme or "file", which is special but has no port.
std::optional<uint16_t> default_port(std::string_view scheme) {
    const SpecialScheme* special = find_special(scheme);
    return special ? special->port : std::nullopt;
}

bool is_windows_drive_letter(std::u32string_view text) {
    return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
    return text.size() == 2 && is_ascii_alpha(char32_t(static_cast<unsigned char>(text[0]))) &&
           text[1] == ':';
}

// For a file URL {"C:"} stays as it is, while {"C:", "a"} becomes {"C:"}.
void UrlRecord::shorten_path() {
    if (scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0]))
        return;
    if (!path.empty())
        path.pop_back();
}

std::string UrlRecord::serialize_path() const {
    if (opaque_path)
        return *opaque_path;
    std::string out;
    for (const auto& segment : path) {
        // The slash precedes its segment, so {"a", ""} gives "/a/" and an empty list gives "".
        out.push_back('/');
        out += segment;
    }
    return out;
}

std::string UrlRecord::serialize() const {
    std::string out = scheme + ":";
    if (host) {
        out += "//";
        // A password alone is enough: it gives ":pw@" with an empty user name.
        if (includes_credentials()) {
            out += username;
            if (!password.empty())
                out += ":" + password;
            out.push_back('@');
        }
        out += *host;
        if (port)
            out += ":" + std::to_string(*port);
    } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
        // Without this "/." the path "//x" would read back as a host.
        out += "/.";
    }
    out += serialize_path();
    if (query)
        out += "?" + *query;
    if (fragment)
        out += "#" + *fragment;
    return out;
}

} // namespace platform::url
