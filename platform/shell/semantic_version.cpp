/*
 * Parses and prints semantic versions. parse() takes the text apart from the right: build metadata
 * after the first '+', then the pre-release after the first '-', and the rest must be three dotted
 * numbers. The first bad part in that order decides the error. to_string() joins the parts again
 * and leaves out empty ones.
 */
#include "shell/semantic_version.h"

#include <charconv>

namespace platform::shell {

namespace {

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Dot-separated identifiers, none empty; numeric pre-release identifiers
// carry no leading zero.
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
    if (text.empty())
        return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        // Without a further dot, npos as the length takes the rest. "rc.1" gives "rc" and "1";
        // "rc." gives an empty last part and is refused.
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (part.empty())
            return false;
        for (char c : part)
            if (!is_identifier_char(c))
                return false;
        // As a pre-release "rc.01" fails, while "rc.0" and "rc.01a" pass; as build metadata all
        // three pass.
        if (numeric_without_leading_zero && all_digits(part) && part.size() > 1 && part[0] == '0')
            return false;
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

// `text` is the whole version and serves only the error message.
Result<std::uint64_t> parse_number(std::string_view part, std::string_view text) {
    if (!all_digits(part) || (part.size() > 1 && part[0] == '0'))
        return fail(Error("invalid version \"" + std::string(text) + "\""));
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // Only digits get this far, so what fails here is overflow, such as 18446744073709551616, one
    // above the 64-bit maximum.
    if (ec != std::errc() || end != part.data() + part.size())
        return fail(Error("invalid version \"" + std::string(text) + "\": number out of range"));
    return value;
}

} // namespace

Result<SemanticVersion> SemanticVersion::parse(std::string_view text) {
    SemanticVersion version;
    std::string_view core = text;
    // '+' has to be split off before '-', since build metadata may contain dashes: "1.2.3+a-b" has
    // build "a-b" and no pre-release.
    if (const auto plus = core.find('+'); plus != std::string_view::npos) {
        version.build = std::string(core.substr(plus + 1));
        core = core.substr(0, plus);
        if (!valid_identifiers(version.build, false))
            return fail(Error("invalid version \"" + std::string(text) + "\": bad build metadata"));
    }
    if (const auto dash = core.find('-'); dash != std::string_view::npos) {
        version.pre_release = std::string(core.substr(dash + 1));
        core = core.substr(0, dash);
        if (!valid_identifiers(version.pre_release, true))
            return fail(Error("invalid version \"" + std::string(text) + "\": bad pre-release"));
    }
    const auto first = core.find('.');
    const auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
    if (second == std::string_view::npos)
        return fail(Error("invalid version \"" + std::string(text) + "\": expected major.minor.patch"));
    auto major = parse_number(core.substr(0, first), text);
    auto minor = parse_number(core.substr(first + 1, second - first - 1), text);
    auto patch = parse_number(core.substr(second + 1), text);
    if (!major)
        return fail(major.take_error());
    if (!minor)
        return fail(minor.take_error());
    if (!patch)
        return fail(patch.take_error());
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::string SemanticVersion::to_string() const {
    std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre_release.empty())
        text += "-" + pre_release;
    if (!build.empty())
        text += "+" + build;
    return text;
}

} // namespace platform::shell
