/*
 * Judges the answer by plain text checks, where the first one that fails settles it as no.
 */
#include "runtime/health_answer.h"

#include "base/utf8.h"

namespace quarn {

bool is_health_answer(std::string_view answer) {
    return platform::is_valid_utf8(answer) && answer.starts_with("HTTP/1.1 200") &&
           answer.find(R"("status":"ok")") != std::string_view::npos &&
           answer.find(R"("service":"quarn")") != std::string_view::npos;
}

} // namespace quarn
