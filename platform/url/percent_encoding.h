#pragma once

#include <string>
#include <string_view>

namespace platform::url {

// The percent-encode sets, each a superset of the one before it (fragment,
// query and special-query branch off the C0 control set).
enum class EncodeSet {
    c0_control,
    fragment,
    query,
    special_query,
    path,
    userinfo,
    component,
};

// Appends the UTF-8 bytes of the code point, those in the set as "%XX".
void append_percent_encoded(std::string& out, char32_t code_point, EncodeSet set);
std::string percent_encode(std::u32string_view code_points, EncodeSet set);

// Every "%XX" with two hex digits replaced by its byte; anything else kept.
std::string percent_decode(std::string_view bytes);

} // namespace platform::url
