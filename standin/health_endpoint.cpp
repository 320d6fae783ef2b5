/*
 * Answers health requests with status 200 and a fixed JSON body. The variant changes one aspect at
 * a time: the body, the HTTP version or whether the connection stays open.
 */
#include "health_endpoint.h"

namespace standin {

namespace {

// Http10 and KeepOpen differ only in how the answer is sent, so they share the standard body.
std::string_view body_for(HealthVariant variant) {
    switch (variant) {
    case HealthVariant::Pretty:
        return HealthEndpoint::pretty_body;
    case HealthVariant::OtherService:
        return HealthEndpoint::other_service_body;
    case HealthVariant::Standard:
    case HealthVariant::Http10:
    case HealthVariant::KeepOpen:
        break;
    }
    return HealthEndpoint::standard_body;
}

} // namespace

void HealthEndpoint::answer(SoupServerMessage* message, HealthVariant variant) {
    SoupMessageHeaders* response = soup_server_message_get_response_headers(message);
    if (variant == HealthVariant::KeepOpen) {
        // The server closes a connection whose request asked for it; without
        // that request header it keeps the connection for the next request.
        soup_message_headers_remove(soup_server_message_get_request_headers(message), "Connection");
    } else {
        // This covers Http10 too, so KeepOpen is the only variant that leaves the connection open.
        soup_message_headers_replace(response, "Connection", "close");
    }
    if (variant == HealthVariant::Http10)
        soup_server_message_set_http_version(message, SOUP_HTTP_1_0);

    const std::string_view body = body_for(variant);
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    // The bodies are compile-time constants, so the message can point at them without a copy.
    soup_server_message_set_response(message, "application/json", SOUP_MEMORY_STATIC, body.data(),
                                     body.size());
}

} // namespace standin
