#pragma once

#include "standin_options.h"

#include <libsoup/soup.h>

#include <string_view>

namespace standin {

// The health answer in the chosen variant. The standard one is exactly what a
// client waiting for the service accepts: HTTP/1.1 200, the body
// {"status":"ok","service":"quarn"} and the connection closed afterwards.
class HealthEndpoint {
  public:
    static constexpr std::string_view path = "/api/v1/health";
    static constexpr std::string_view standard_body = R"({"status":"ok","service":"quarn"})";
    static constexpr std::string_view pretty_body = "{\n  \"status\": \"ok\",\n  \"service\": \"quarn\"\n}\n";
    static constexpr std::string_view other_service_body = R"({"status":"ok","service":"elsewhere"})";

    static void answer(SoupServerMessage* message, HealthVariant variant);
};

} // namespace standin
