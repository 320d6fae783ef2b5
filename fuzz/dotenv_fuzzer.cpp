// Input: a ".env" file. Whatever is read is a usable variable definition,
// and a stop is reported at a line the file has.
#include "config/dotenv_parser.h"
#include "fuzz_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto content = quarn::config::parse_dotenv(text);

    // LF, CR and CRLF each end a line; an unterminated last line counts too.
    const size_t lines = 1 + static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) +
                         static_cast<size_t>(std::count(text.begin(), text.end(), '\r'));
    if (content.malformed_line)
        FUZZ_CHECK(*content.malformed_line >= 1 && *content.malformed_line <= lines,
                   std::to_string(*content.malformed_line) + " of " + std::to_string(lines));

    for (const auto& [key, value] : content.definitions) {
        FUZZ_CHECK(!key.empty(), "empty key");
        FUZZ_CHECK(key.find_first_of(std::string_view(" \t\f\v\n\r\0=", 8)) == std::string::npos, key);
        FUZZ_CHECK(value.find('\0') == std::string::npos, key);
    }
    return 0;
}
