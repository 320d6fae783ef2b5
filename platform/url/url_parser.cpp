/*
 * Runs a state machine over the cleaned input and fills a UrlRecord. run feeds step one code point
 * at a time, with eof as the last, and advances m_pointer after each step, so a state that wants
 * its successor to see the same code point decrements m_pointer first. The states share m_buffer,
 * which gathers the current piece of text. The scheme has to be set before slashes are judged,
 * because a backslash counts as one in special URLs alone. The first error ends the run.
 */
#include "url/url_parser.h"

#include "url/code_points.h"
#include "url/host_parser.h"
#include "url/percent_encoding.h"

#include <algorithm>
#include <iterator>

namespace platform::url {

namespace {

bool is_c0_control_or_space(char32_t c) {
    return c <= 0x20;
}
bool is_ascii_tab_or_newline(char32_t c) {
    return c == '\t' || c == '\n' || c == '\r';
}

// Controls and spaces go from both ends, tabs and newlines from everywhere, so "http:" split by a
// newline still reads as one scheme. Spaces inside stay for the states to handle.
std::u32string clean_input(std::string_view input) {
    std::u32string code_points = to_code_points(input);
    const auto first = std::find_if_not(code_points.begin(), code_points.end(), is_c0_control_or_space);
    const auto last =
        std::find_if_not(code_points.rbegin(), code_points.rend(), is_c0_control_or_space).base();
    std::u32string cleaned;
    // If the input holds nothing but controls and spaces, first is the end and last the beginning,
    // and there is no range to copy.
    if (first < last)
        std::copy_if(first, last, std::back_inserter(cleaned),
                     [](char32_t c) { return !is_ascii_tab_or_newline(c); });
    return cleaned;
}

} // namespace

Result<UrlRecord> UrlParser::parse(std::string_view input, const UrlRecord* base) {
    return UrlParser(clean_input(input), base).run();
}

UrlParser::UrlParser(std::u32string input, const UrlRecord* base) : m_input(std::move(input)), m_base(base) {}

Result<UrlRecord> UrlParser::run() {
    const auto size = std::ptrdiff_t(m_input.size());
    while (true) {
        const char32_t c = m_pointer < size ? m_input[size_t(m_pointer)] : eof;
        auto result = step(c);
        if (!result)
            return fail(result.error());
        // Tested after the step, because eof itself has to be processed and a state may have moved
        // the pointer back to have it read again.
        if (m_pointer >= size)
            break;
        ++m_pointer;
    }
    return std::move(m_url);
}

Result<void> UrlParser::step(char32_t c) {
    switch (m_state) {
    case State::scheme_start:
        return scheme_start_state(c);
    case State::scheme:
        return scheme_state(c);
    case State::no_scheme:
        return no_scheme_state(c);
    case State::special_relative_or_authority:
        special_relative_or_authority_state(c);
        break;
    // Entered behind the single slash that scheme_state skipped. A second slash starts an
    // authority; otherwise the code point already belongs to the path and is read again.
    case State::path_or_authority:
        m_state = State::path;
        if (c == '/')
            m_state = State::authority;
        else
            --m_pointer;
        break;
    case State::relative:
        relative_state(c);
        break;
    case State::relative_slash:
        relative_slash_state(c);
        break;
    case State::special_authority_slashes:
        m_state = State::special_authority_ignore_slashes;
        // Missing slashes are tolerated: "http:h" steps back and goes on as if they were there.
        if (c == '/' && remaining_starts_with('/'))
            ++m_pointer;
        else
            --m_pointer;
        break;
    case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
            m_state = State::authority;
            --m_pointer;
        }
        break;
    case State::authority:
        return authority_state(c);
    case State::host:
        return host_state(c);
    case State::port:
        return port_state(c);
    case State::file:
        file_state(c);
        break;
    case State::file_slash:
        file_slash_state(c);
        break;
    case State::file_host:
        return file_host_state(c);
    case State::path_start:
        path_start_state(c);
        break;
    case State::path:
        path_state(c);
        break;
    case State::opaque_path:
        opaque_path_state(c);
        break;
    case State::query:
        query_state(c);
        break;
    case State::fragment:
        fragment_state(c);
        break;
    }
    return {};
}

std::u32string_view UrlParser::remaining() const {
    const auto start = size_t(m_pointer + 1);
    return start < m_input.size() ? std::u32string_view(m_input).substr(start) : std::u32string_view();
}

bool UrlParser::remaining_starts_with(char32_t c) const {
    const auto rest = remaining();
    return !rest.empty() && rest.front() == c;
}

bool UrlParser::is_slash(char32_t c) const {
    return c == '/' || (c == '\\' && m_url.is_special());
}

bool UrlParser::ends_component(char32_t c) const {
    return c == eof || c == '?' || c == '#' || is_slash(c);
}

// m_base must not be null here. Both callers run in states that are entered with a base.
void UrlParser::copy_authority_from_base() {
    m_url.username = m_base->username;
    m_url.password = m_base->password;
    m_url.host = m_base->host;
    m_url.port = m_base->port;
}

Result<void> UrlParser::scheme_start_state(char32_t c) {
    if (is_ascii_alpha(c)) {
        m_buffer.push_back(to_ascii_lower(c));
        m_state = State::scheme;
    } else {
        m_state = State::no_scheme;
        --m_pointer;
    }
    return {};
}

Result<void> UrlParser::scheme_state(char32_t c) {
    if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
        m_buffer.push_back(to_ascii_lower(c));
        return {};
    }
    if (c != ':') {
        // Not a scheme after all: read the input again as a relative URL.
        m_buffer.clear();
        m_state = State::no_scheme;
        // run adds one, which brings the pointer to index 0.
        m_pointer = -1;
        return {};
    }
    m_url.scheme = to_utf8(m_buffer);
    m_buffer.clear();
    // The order of the tests matters: file URLs have their own states although they are special
    // too, and a base of the same special scheme makes "http:x" relative, where any other base
    // leaves x to be read as the host.
    if (m_url.scheme == "file") {
        m_state = State::file;
    } else if (m_url.is_special() && m_base && m_base->scheme == m_url.scheme) {
        m_state = State::special_relative_or_authority;
    } else if (m_url.is_special()) {
        m_state = State::special_authority_slashes;
    } else if (remaining_starts_with('/')) {
        m_state = State::path_or_authority;
        ++m_pointer;
    } else {
        m_url.opaque_path = std::string();
        m_state = State::opaque_path;
    }
    return {};
}

Result<void> UrlParser::no_scheme_state(char32_t c) {
    // A base with an opaque path has no segments to resolve against, so a fragment is the one
    // relative form it accepts.
    if (!m_base || (m_base->opaque_path && c != '#'))
        return fail(Error("relative URL without a base"));
    if (m_base->opaque_path) {
        m_url.scheme = m_base->scheme;
        m_url.opaque_path = m_base->opaque_path;
        m_url.query = m_base->query;
        // The fragment has to hold a string before its state runs, since that state appends
        // through the optional.
        m_url.fragment = std::string();
        m_state = State::fragment;
    } else {
        m_state = m_base->scheme == "file" ? State::file : State::relative;
        --m_pointer;
    }
    return {};
}

void UrlParser::special_relative_or_authority_state(char32_t c) {
    if (c == '/' && remaining_starts_with('/')) {
        m_state = State::special_authority_ignore_slashes;
        ++m_pointer;
    } else {
        m_state = State::relative;
        --m_pointer;
    }
}

void UrlParser::relative_state(char32_t c) {
    // Set before is_slash, which asks whether the scheme is special.
    m_url.scheme = m_base->scheme;
    if (is_slash(c)) {
        m_state = State::relative_slash;
        return;
    }
    copy_authority_from_base();
    m_url.path = m_base->path;
    m_url.query = m_base->query;
    if (c == '?') {
        m_url.query = std::string();
        m_state = State::query;
    } else if (c == '#') {
        m_url.fragment = std::string();
        m_state = State::fragment;
    } else if (c != eof) {
        // The input has a path of its own, so the base's query goes and shorten_path makes room
        // for the new last segment. Empty input and a bare fragment keep both.
        m_url.query.reset();
        m_url.shorten_path();
        m_state = State::path;
        --m_pointer;
    }
}

void UrlParser::relative_slash_state(char32_t c) {
    if (m_url.is_special() && (c == '/' || c == '\\')) {
        m_state = State::special_authority_ignore_slashes;
    } else if (c == '/') {
        m_state = State::authority;
    } else {
        // One slash keeps the base's authority but not its path or query.
        copy_authority_from_base();
        m_state = State::path;
        --m_pointer;
    }
}

Result<void> UrlParser::authority_state(char32_t c) {
    if (c == '@') {
        // The earlier "@" turned out to belong to the credentials, so it goes back in as "%40":
        // "a@b@h" gives the username "a%40b".
        if (m_at_sign_seen)
            m_buffer.insert(0, U"%40");
        m_at_sign_seen = true;
        for (char32_t code_point : m_buffer) {
            // The first colon switches to the password; later ones are encoded as part of it.
            if (code_point == ':' && !m_password_token_seen) {
                m_password_token_seen = true;
                continue;
            }
            append_percent_encoded(m_password_token_seen ? m_url.password : m_url.username, code_point,
                                   EncodeSet::userinfo);
        }
        m_buffer.clear();
    } else if (ends_component(c)) {
        if (m_at_sign_seen && m_buffer.empty())
            return fail(Error("credentials without a host"));
        // What is buffered since the last "@" is the host and port, to be read again from its
        // start. The extra 1 makes up for the increment in run: for "h:80/" the pointer goes from
        // offset 4 to -1 and then to 0.
        m_pointer -= std::ptrdiff_t(m_buffer.size()) + 1;
        m_buffer.clear();
        m_state = State::host;
    } else {
        m_buffer.push_back(c);
    }
    return {};
}

Result<void> UrlParser::host_state(char32_t c) {
    const HostKind kind = m_url.is_special() ? HostKind::domain : HostKind::opaque;
    // Inside brackets a colon belongs to an IPv6 address: in "[::1]:80" the last one alone starts
    // the port.
    if (c == ':' && !m_inside_brackets) {
        if (m_buffer.empty())
            return fail(Error("missing host"));
        auto host = parse_host(m_buffer, kind);
        if (!host)
            return fail(host.take_error());
        m_url.host = std::move(*host);
        m_buffer.clear();
        m_state = State::port;
    } else if (ends_component(c)) {
        --m_pointer;
        if (m_url.is_special() && m_buffer.empty())
            return fail(Error("missing host"));
        auto host = parse_host(m_buffer, kind);
        if (!host)
            return fail(host.take_error());
        m_url.host = std::move(*host);
        m_buffer.clear();
        m_state = State::path_start;
    } else {
        if (c == '[')
            m_inside_brackets = true;
        else if (c == ']')
            m_inside_brackets = false;
        m_buffer.push_back(c);
    }
    return {};
}

Result<void> UrlParser::port_state(char32_t c) {
    if (is_ascii_digit(c)) {
        m_buffer.push_back(c);
        return {};
    }
    if (!ends_component(c))
        return fail(Error("invalid port"));
    // A colon without digits, as in "h:/", leaves the port unset.
    if (!m_buffer.empty()) {
        uint32_t port = 0;
        for (char32_t digit : m_buffer) {
            port = port * 10 + (digit - '0');
            // Checked at each digit, so that port cannot overflow however many digits follow;
            // leading zeros do no harm.
            if (port > 65535)
                return fail(Error("port out of range"));
        }
        const auto port_number = uint16_t(port);
        // Naming the default port and naming none give the same record.
        if (default_port(m_url.scheme) == port_number)
            m_url.port.reset();
        else
            m_url.port = port_number;
        m_buffer.clear();
    }
    m_state = State::path_start;
    --m_pointer;
    return {};
}

} // namespace platform::url
