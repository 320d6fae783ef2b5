/*
 * Reads the environment variables that steer the program and turns them into one StandinOptions
 * value. Raw text enters through one lookup helper that treats blank as unset; the number,
 * duration and keyword parsers build on it, so absence reaches them as an empty optional. A value
 * that is present but malformed becomes a failed Result, and from_environment returns the first
 * such failure without reading further. Defaults are filled in only there, once parsing has
 * succeeded.
 */
#include "standin_options.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

namespace standin {

namespace {

// The blank check does not trim what is returned: " 5 " comes back with its spaces, and
// whole_number then refuses it. The text is copied out of the environment block, so the result
// does not depend on the pointer getenv gave.
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    const std::string_view text(value);
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return std::nullopt;
    return std::string(text);
}

platform::Error invalid(const char* name, std::string_view expected, std::string_view value) {
    return platform::Error(std::string(name) + " must be " + std::string(expected) + ", got \"" +
                           std::string(value) + "\"");
}

// Has three outcomes: an unset variable is a success holding an empty optional, a good number is a
// success holding that number, and anything else is a failure. Callers therefore test the Result
// first and the optional second.
platform::Result<std::optional<uint64_t>> whole_number(const char* name, uint64_t max) {
    const auto value = variable(name);
    if (!value)
        return std::optional<uint64_t>();
    const std::string& text = *value;
    uint64_t number = 0;
    // from_chars takes no leading space or plus sign, and no minus for an unsigned type. It stops
    // at the first character that is not a digit, so the end has to be compared as well: "12ms"
    // yields 12 with end at the "m" and is refused. A number too large for 64 bits is reported
    // through error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || number > max)
        return platform::fail(invalid(name, "a whole number from 0 to " + std::to_string(max), text));
    return std::optional<uint64_t>(number);
}

platform::Result<std::optional<std::chrono::milliseconds>> milliseconds(const char* name) {
    // A day is more than any test or benchmark waits; the bound keeps the
    // conversion to GLib's unsigned milliseconds safe.
    auto number = whole_number(name, 86'400'000);
    if (!number)
        return platform::fail(number.take_error());
    // This asks whether a number was given, not whether it is zero; "0" goes on and becomes a
    // present duration of 0 ms.
    if (!*number)
        return std::optional<std::chrono::milliseconds>();
    return std::optional(std::chrono::milliseconds(static_cast<int64_t>(**number)));
}

// Matching is exact and case-sensitive, so "Pretty" is an error and does not fall back to the
// standard answer.
platform::Result<HealthVariant> health_variant() {
    const auto value = variable("STANDIN_HEALTH");
    if (!value || *value == "ok")
        return HealthVariant::Standard;
    if (*value == "http1.0")
        return HealthVariant::Http10;
    if (*value == "pretty")
        return HealthVariant::Pretty;
    if (*value == "other-service")
        return HealthVariant::OtherService;
    if (*value == "keep-open")
        return HealthVariant::KeepOpen;
    return platform::fail(
        invalid("STANDIN_HEALTH", "one of ok, http1.0, pretty, other-service, keep-open", *value));
}

platform::Result<NotUtf8Target> not_utf8_target() {
    const auto value = variable("STANDIN_NOT_UTF8");
    if (!value)
        return NotUtf8Target::None;
    if (*value == "stdout")
        return NotUtf8Target::Stdout;
    if (*value == "stderr")
        return NotUtf8Target::Stderr;
    if (*value == "both")
        return NotUtf8Target::Both;
    return platform::fail(invalid("STANDIN_NOT_UTF8", "one of stdout, stderr, both", *value));
}

} // namespace

platform::Result<StandinOptions> StandinOptions::from_environment() {
    StandinOptions options;

    auto listen_delay = milliseconds("STANDIN_LISTEN_DELAY_MS");
    if (!listen_delay)
        return platform::fail(listen_delay.take_error());
    // The arrow reaches through the Result to the optional inside it, so the default applies only
    // to an unset variable; a malformed one has already returned.
    options.listen_delay = listen_delay->value_or(std::chrono::milliseconds(0));

    auto health = health_variant();
    if (!health)
        return platform::fail(health.take_error());
    options.health = *health;

    auto exit_after = milliseconds("STANDIN_EXIT_AFTER_MS");
    if (!exit_after)
        return platform::fail(exit_after.take_error());
    // Stays optional, so that an unset variable can be told apart from an explicit 0.
    options.exit_after = *exit_after;

    auto exit_code = whole_number("STANDIN_EXIT_CODE", 255);
    if (!exit_code)
        return platform::fail(exit_code.take_error());
    options.exit_code = static_cast<int>(exit_code->value_or(0));

    options.last_line = variable("STANDIN_LAST_LINE");

    auto flood_lines = whole_number("STANDIN_FLOOD_LINES", 999'999'999'999);
    if (!flood_lines)
        return platform::fail(flood_lines.take_error());
    options.flood_lines = flood_lines->value_or(0);

    // The bound is 2 to the power of 40, which is 1,099,511,627,776 bytes or 1 TiB.
    auto unterminated = whole_number("STANDIN_FLOOD_UNTERMINATED_BYTES", uint64_t(1) << 40);
    if (!unterminated)
        return platform::fail(unterminated.take_error());
    options.flood_unterminated_bytes = unterminated->value_or(0);

    auto flood_delay = milliseconds("STANDIN_FLOOD_DELAY_MS");
    if (!flood_delay)
        return platform::fail(flood_delay.take_error());
    options.flood_delay = flood_delay->value_or(std::chrono::milliseconds(0));

    auto not_utf8 = not_utf8_target();
    if (!not_utf8)
        return platform::fail(not_utf8.take_error());
    options.not_utf8 = *not_utf8;

    options.startup_stdout = variable("STANDIN_STARTUP_STDOUT");
    options.startup_stderr = variable("STANDIN_STARTUP_STDERR");

    if (const auto page_file = variable("STANDIN_PAGE_FILE")) {
        std::ifstream in(*page_file, std::ios::binary);
        std::ostringstream page;
        page << in.rdbuf();
        // A file that could not be opened leaves its failure in the input stream, which is why
        // that stream is tested and not the output one. Copying an empty file sets the fail bit on
        // the output stream only, so it still yields a page that is present but empty.
        if (!in)
            return platform::fail(platform::Error("STANDIN_PAGE_FILE: cannot read " + *page_file));
        options.page = page.str();
    }
    return options;
}

} // namespace standin
