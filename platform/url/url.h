#pragma once

#include "base/result.h"
#include "url/url_record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::url {

// An absolute URL as browsers parse it: host names lower-cased and mapped
// to ASCII, IPv4 and IPv6 addresses in their canonical forms, default ports
// dropped, dot segments resolved. The getters return what the same-named
// properties of a browser's URL object return.
class Url {
  public:
    // The input is resolved against the base when it is relative. The error
    // is a short English description of what is wrong.
    static Result<Url> parse(std::string_view input, const Url* base = nullptr);

    // The whole URL, serialized.
    std::string href() const { return m_href; }
    // The scheme with a trailing ":"; scheme() without it (lower case).
    std::string protocol() const { return m_record.scheme + ":"; }
    std::string scheme() const { return m_record.scheme; }
    std::string username() const { return m_record.username; }
    std::string password() const { return m_record.password; }
    // The host name and, unless it is the scheme's default, ":port".
    std::string host() const;
    std::string hostname() const { return m_record.host.value_or(std::string()); }
    // The port as text, empty when absent or the scheme's default.
    std::string port() const;
    std::optional<uint16_t> port_number() const { return m_record.port; }
    std::string pathname() const { return m_record.serialize_path(); }
    // "?query" and "#fragment", or empty when absent or empty.
    std::string search() const;
    std::string hash() const;
    // "scheme://host[:port]" for http(s), ws(s) and ftp (and blob URLs of
    // http(s)); "null" for every other URL.
    std::string origin() const;

    bool is_special() const { return m_record.is_special(); }

  private:
    explicit Url(UrlRecord record);

    UrlRecord m_record;
    std::string m_href;
};

} // namespace platform::url
