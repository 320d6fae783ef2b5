/*
 * Keeps a parsed record together with its serialized form and derives the browser-style getters
 * from the record's optional parts. parse runs UrlParser and hands a successful record to the
 * private constructor; on failure it passes the parser's error on.
 */
#include "url/url.h"

#include "url/url_parser.h"

namespace platform::url {

Result<Url> Url::parse(std::string_view input, const Url* base) {
    auto record = UrlParser::parse(input, base ? &base->m_record : nullptr);
    if (!record)
        return fail(record.take_error());
    return Url(std::move(*record));
}

// m_record must stay declared before m_href, because m_href is serialized from it during
// initialization.
Url::Url(UrlRecord record) : m_record(std::move(record)), m_href(m_record.serialize()) {}

std::string Url::host() const {
    if (!m_record.host)
        return {};
    if (!m_record.port)
        return *m_record.host;
    return *m_record.host + ":" + std::to_string(*m_record.port);
}

std::string Url::port() const {
    return m_record.port ? std::to_string(*m_record.port) : std::string();
}

std::string Url::search() const {
    if (!m_record.query || m_record.query->empty())
        return {};
    return "?" + *m_record.query;
}

std::string Url::hash() const {
    if (!m_record.fragment || m_record.fragment->empty())
        return {};
    return "#" + *m_record.fragment;
}

std::string Url::origin() const {
    const std::string& scheme = m_record.scheme;
    if (scheme == "blob") {
        auto inner = parse(m_record.serialize_path());
        // The check also bounds the recursion: a blob URL inside a blob URL gives "null" instead
        // of being unwrapped again.
        if (inner && (inner->scheme() == "http" || inner->scheme() == "https"))
            return inner->origin();
        return "null";
    }
    if (scheme == "ftp" || scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss")
        return scheme + "://" + host();
    return "null";
}

} // namespace platform::url
