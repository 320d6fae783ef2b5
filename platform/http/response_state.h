/*
 * Ties a libsoup message to its body stream for one Response; being declared last, the stream is
 * released first.
 */
#pragma once

#include "base/gobject_ptr.h"
#include "http/response.h"

#include <libsoup/soup.h>

namespace platform::http {

struct Response::State {
    State(GObjectPtr<SoupMessage> message, GObjectPtr<GInputStream> body)
        : message(std::move(message)), body(std::move(body)) {}

    GObjectPtr<SoupMessage> message;
    GObjectPtr<GInputStream> body;
};

} // namespace platform::http
