// Input: the whole answer to the health request, as the service (or whatever
// listens on the port) sent it.
#include "fuzz_check.h"
#include "runtime/health_answer.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    if (quarn::is_health_answer(answer)) {
        FUZZ_CHECK(answer.starts_with("HTTP/1.1 200"), std::string(answer));
        FUZZ_CHECK(answer.find("\"service\":\"quarn\"") != std::string_view::npos, std::string(answer));
    }
    return 0;
}
