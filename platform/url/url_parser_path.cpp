// The states for file URLs, paths, queries and fragments.
#include "url/code_points.h"
#include "url/host_parser.h"
#include "url/percent_encoding.h"
#include "url/url_parser.h"

namespace platform::url {

namespace {

// lower must already be in lower case, since text alone is folded.
bool equals_ignoring_ascii_case(std::u32string_view text, std::u32string_view lower) {
    if (text.size() != lower.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (to_ascii_lower(text[i]) != lower[i])
            return false;
    }
    return true;
}

// Segments arrive here after percent-encoding, which leaves "%" alone, so a dot escaped in the
// input still reads "%2e" or "%2E".
bool is_single_dot_segment(std::u32string_view segment) {
    return segment == U"." || equals_ignoring_ascii_case(segment, U"%2e");
}

bool is_double_dot_segment(std::u32string_view segment) {
    return segment == U".." || equals_ignoring_ascii_case(segment, U".%2e") ||
           equals_ignoring_ascii_case(segment, U"%2e.") || equals_ignoring_ascii_case(segment, U"%2e%2e");
}

} // namespace

// m_pointer must lie inside the input or at its end, or substr throws. The letter counts when the
// input ends there or a separator follows: "C:" and "C|/x" do, "C:x" does not.
bool UrlParser::starts_with_windows_drive_letter() const {
    const std::u32string_view rest = std::u32string_view(m_input).substr(size_t(m_pointer));
    if (rest.size() < 2 || !is_windows_drive_letter(rest.substr(0, 2)))
        return false;
    return rest.size() == 2 || rest[2] == '/' || rest[2] == '\\' || rest[2] == '?' || rest[2] == '#';
}

void UrlParser::file_state(char32_t c) {
    m_url.scheme = "file";
    // A file URL has a host from the start, even if it is empty; the base or file_host_state may
    // replace it.
    m_url.host = std::string();
    if (c == '/' || c == '\\') {
        m_state = State::file_slash;
    } else if (m_base && m_base->scheme == "file") {
        m_url.host = m_base->host;
        m_url.path = m_base->path;
        m_url.query = m_base->query;
        if (c == '?') {
            m_url.query = std::string();
            m_state = State::query;
        } else if (c == '#') {
            m_url.fragment = std::string();
            m_state = State::fragment;
        } else if (c != eof) {
            m_url.query.reset();
            // A drive letter in the input makes the path absolute, so nothing of the base's path
            // is kept.
            if (!starts_with_windows_drive_letter())
                m_url.shorten_path();
            else
                m_url.path.clear();
            m_state = State::path;
            --m_pointer;
        }
    } else {
        m_state = State::path;
        --m_pointer;
    }
}

void UrlParser::file_slash_state(char32_t c) {
    if (c == '/' || c == '\\') {
        m_state = State::file_host;
        return;
    }
    if (m_base && m_base->scheme == "file") {
        m_url.host = m_base->host;
        // A path that starts with a slash stays on the base's drive: "/x" against a base path of
        // "/C:/y" gives "/C:/x".
        if (!starts_with_windows_drive_letter() && !m_base->path.empty() &&
            is_normalized_windows_drive_letter(m_base->path[0]))
            m_url.path.push_back(m_base->path[0]);
    }
    m_state = State::path;
    --m_pointer;
}

Result<void> UrlParser::file_host_state(char32_t c) {
    if (c != eof && c != '/' && c != '\\' && c != '?' && c != '#') {
        m_buffer.push_back(c);
        return {};
    }
    // Stepping back lets the next state see the delimiter. In the drive case path_state then meets
    // it with the letter still in the buffer and ends the segment there.
    --m_pointer;
    if (is_windows_drive_letter(m_buffer)) {
        // "file://C:/" names a drive, not a host; the buffer carries on as the first segment.
        m_state = State::path;
    } else if (m_buffer.empty()) {
        m_url.host = std::string();
        m_state = State::path_start;
    } else {
        auto host = parse_host(m_buffer, HostKind::domain);
        if (!host)
            return fail(host.take_error());
        // In a file URL localhost means the same as no host. The test comes after parse_host, so
        // it sees the mapped name.
        m_url.host = *host == "localhost" ? std::string() : std::move(*host);
        m_buffer.clear();
        m_state = State::path_start;
    }
    return {};
}

void UrlParser::path_start_state(char32_t c) {
    // A special URL goes to path_state even at eof, which then adds an empty segment, so its path
    // has at least one. Other URLs may end here with no path.
    if (m_url.is_special()) {
        m_state = State::path;
        if (c != '/' && c != '\\')
            --m_pointer;
    } else if (c == '?') {
        m_url.query = std::string();
        m_state = State::query;
    } else if (c == '#') {
        m_url.fragment = std::string();
        m_state = State::fragment;
    } else if (c != eof) {
        m_state = State::path;
        if (c != '/')
            --m_pointer;
    }
}

void UrlParser::path_state(char32_t c) {
    if (!ends_component(c)) {
        std::string encoded;
        append_percent_encoded(encoded, c, EncodeSet::path);
        // The encoded text is ASCII, so each char widens to the same code point.
        m_buffer.append(encoded.begin(), encoded.end());
        return;
    }
    if (is_double_dot_segment(m_buffer)) {
        m_url.shorten_path();
        // A dot segment at the end leaves an empty one behind, which keeps the trailing slash:
        // "/a/b/.." becomes "/a/".
        if (!is_slash(c))
            m_url.path.emplace_back();
    } else if (is_single_dot_segment(m_buffer)) {
        if (!is_slash(c))
            m_url.path.emplace_back();
    } else {
        // In the first segment of a file path "C|" is stored as "C:", the form that
        // file_slash_state looks for in a base.
        if (m_url.scheme == "file" && m_url.path.empty() && is_windows_drive_letter(m_buffer))
            m_buffer[1] = ':';
        m_url.path.push_back(to_utf8(m_buffer));
    }
    m_buffer.clear();
    if (c == '?') {
        m_url.query = std::string();
        m_state = State::query;
    } else if (c == '#') {
        m_url.fragment = std::string();
        m_state = State::fragment;
    }
}

void UrlParser::opaque_path_state(char32_t c) {
    if (c == '?' || c == '#') {
        // Spaces before a query or fragment would not survive a round trip.
        auto& path = *m_url.opaque_path;
        // For a path of nothing but spaces find_last_not_of returns npos; adding 1 wraps to 0, and
        // the whole path is erased.
        path.erase(path.find_last_not_of(' ') + 1);
        if (c == '?') {
            m_url.query = std::string();
            m_state = State::query;
        } else {
            m_url.fragment = std::string();
            m_state = State::fragment;
        }
    } else if (c != eof) {
        append_percent_encoded(*m_url.opaque_path, c, EncodeSet::c0_control);
    }
}

void UrlParser::query_state(char32_t c) {
    if (c == '#' || c == eof) {
        // The query is encoded in one go at its end; a special URL also escapes the apostrophe.
        const EncodeSet set = m_url.is_special() ? EncodeSet::special_query : EncodeSet::query;
        for (char32_t code_point : m_buffer)
            append_percent_encoded(*m_url.query, code_point, set);
        m_buffer.clear();
        if (c == '#') {
            m_url.fragment = std::string();
            m_state = State::fragment;
        }
    } else {
        m_buffer.push_back(c);
    }
}

void UrlParser::fragment_state(char32_t c) {
    // A further "#" is ordinary text here and is kept as it is; this state lasts to the end of the
    // input.
    if (c != eof)
        append_percent_encoded(*m_url.fragment, c, EncodeSet::fragment);
}

} // namespace platform::url
