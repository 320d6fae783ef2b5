#pragma once

#include "base/result.h"
#include "url/url.h"

#include <string>

namespace quarn {

// An address the local service may offer an export from: plain http on one
// of the three loopback host names, whatever the port. Judged on the parsed
// URL, so that LOCALHOST or 0x7f.1 count as what they are.
bool is_local_export_address(const platform::url::Url& address);

// Where a download of an export may go after the address `from` redirected to
// `location`: the next address, serialized, while it stays a local export
// address; an error otherwise.
platform::Result<std::string> follow_local_redirect(const std::string& from, const std::string& location);

} // namespace quarn
