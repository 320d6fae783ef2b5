#pragma once

#include "export_catalog.h"

#include <libsoup/soup.h>

#include <string_view>

namespace standin {

// Answers a request under /exports/ as the catalog describes it. `origin` is
// "http://" and the service's own address, for redirects that stay local.
void answer_export(SoupServerMessage* message, std::string_view path, GHashTable* query,
                   std::string_view origin);

} // namespace standin
