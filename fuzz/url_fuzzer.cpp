// Input: "BASE\0INPUT" parses INPUT against BASE; without a NUL byte the whole
// input is parsed on its own. NUL bytes after the first belong to INPUT.
#include "fuzz_check.h"
#include "url/url.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using platform::url::Url;

namespace {

// A serialized URL is printable ASCII: everything else is percent-encoded or
// mapped to ASCII by the host parser. Spaces survive only in opaque paths.
bool is_printable_ascii(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E)
            return false;
    }
    return true;
}

// Every getter runs, and the serialization reads back to itself.
void check_url(const Url& url) {
    const std::string href = url.href();
    FUZZ_CHECK(is_printable_ascii(href), href);
    FUZZ_CHECK(href.starts_with(url.protocol()), href);
    (void)url.host();
    (void)url.port();
    (void)url.pathname();
    (void)url.search();
    (void)url.hash();
    (void)url.origin();

    const auto reparsed = Url::parse(href);
    FUZZ_CHECK(reparsed.has_value(), href + " -> " + reparsed.error().message());
    FUZZ_CHECK(reparsed->href() == href, href + " -> " + reparsed->href());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t separator = text.find('\0');
    if (separator == std::string_view::npos) {
        if (const auto url = Url::parse(text))
            check_url(*url);
        return 0;
    }
    const auto base = Url::parse(text.substr(0, separator));
    if (base)
        check_url(*base);
    if (const auto url = Url::parse(text.substr(separator + 1), base ? &*base : nullptr))
        check_url(*url);
    return 0;
}
