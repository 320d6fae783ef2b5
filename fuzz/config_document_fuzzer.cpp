// Input: a configuration document. Any bytes are either bound or rejected
// with a message that names the document.
#include "config/file_config_parser.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string path = "/fuzz/quarn.toml";
    const auto config = quarn::config::parse_file_config(text, path);
    if (!config) {
        FUZZ_CHECK(config.error().kind() == quarn::config::ConfigError::Kind::ParseConfig,
                   config.error().message());
        const std::string message = config.error().message();
        FUZZ_CHECK(message.find(path) != std::string::npos, message);
    }
    return 0;
}
