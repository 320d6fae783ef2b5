/*
 * Converts a domain to its ASCII form. Plain ASCII names are lower-cased directly; names with
 * non-ASCII bytes or a Punycode label go through one shared ICU object. Both paths end in the same
 * check for an empty result.
 */
#include "url/idna.h"

#include <unicode/uidna.h>

#include <memory>

namespace platform::url {

namespace {

struct IdnaCloser {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// Hyphen placement and DNS lengths are not checked for URLs, but ICU cannot
// switch those checks off, so their error bits are masked instead.
constexpr uint32_t ignored_errors = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                                    UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_EMPTY_LABEL |
                                    UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

// Null when ICU cannot open the object. The static is initialised once, so that outcome also lasts
// for the rest of the process.
const UIDNA* uts46() {
    // ICU's UTS #46 objects are immutable once opened, so one serves every thread.
    static const std::unique_ptr<UIDNA, IdnaCloser> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                          UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                      &status);
        return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(status) ? idna : nullptr);
    }();
    return instance.get();
}

// Keeps the output buffer size within ICU's int32_t lengths.
constexpr size_t max_domain_bytes = 1 << 24;

bool needs_uts46(std::string_view domain) {
    for (char c : domain) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    // An ASCII domain only needs lower-casing unless a label claims to be Punycode.
    size_t label_start = 0;
    // In "a.xn--b" the first pass sees "a.xn" and moves past the dot, and the second sees "xn--"
    // and returns true. After a trailing dot the start equals the size, where substr still gives
    // an empty view.
    while (label_start <= domain.size()) {
        const std::string_view label = domain.substr(label_start, 4);
        if (label.size() == 4 && (label[0] == 'x' || label[0] == 'X') &&
            (label[1] == 'n' || label[1] == 'N') && label[2] == '-' && label[3] == '-')
            return true;
        const size_t dot = domain.find('.', label_start);
        if (dot == std::string_view::npos)
            break;
        label_start = dot + 1;
    }
    return false;
}

} // namespace

Result<std::string> domain_to_ascii(std::string_view domain) {
    std::string result;
    if (!needs_uts46(domain)) {
        result.assign(domain);
        for (char& c : result) {
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        }
    } else if (domain.size() > max_domain_bytes) {
        return fail(Error("host is too long"));
    } else {
        const UIDNA* idna = uts46();
        if (!idna)
            return fail(Error("international domain names are unavailable"));
        // A first guess meant to avoid a second call. At the largest accepted domain it is
        // 67,108,928 bytes, which still fits int32_t.
        result.resize(domain.size() * 4 + 64);
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), int32_t(domain.size()), result.data(),
                                                int32_t(result.size()), &info, &status);
        // On overflow ICU returns the length it needs, so one retry with that size is enough. The
        // status must be reset, since ICU functions return at once when given a failure code. An
        // exactly filled buffer leaves only a warning about the missing terminator, which
        // U_FAILURE ignores.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            result.resize(size_t(length));
            status = U_ZERO_ERROR;
            info = UIDNA_INFO_INITIALIZER;
            length = uidna_nameToASCII_UTF8(idna, domain.data(), int32_t(domain.size()), result.data(),
                                            int32_t(result.size()), &info, &status);
        }
        // Processing errors are reported in the info bits while the status still says success, so
        // both have to be tested.
        if (U_FAILURE(status) || (info.errors & ~ignored_errors) != 0)
            return fail(Error("invalid international domain name"));
        result.resize(size_t(length));
    }
    // Non-empty input can get here too: a lone soft hyphen is mapped to nothing, and the
    // empty-label error is masked.
    if (result.empty())
        return fail(Error("empty host"));
    return result;
}

} // namespace platform::url
