#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// The tag in front of the login shell's answer.
inline constexpr std::string_view search_path_marker = "__QUARN_PATH__";

// The search path in what the login shell printed: the text after the last
// marker, decoded lossily and trimmed of white space. Nothing when there is
// no marker or nothing after it.
std::optional<std::string> login_path_from_output(std::string_view output);

// The login shell's directories first, then the program's own ones that it
// lacks, without empty entries and without repeats (compared as paths). When
// that is exactly `own_path`, nothing is returned: PATH stays as inherited.
std::optional<std::string> merge_search_path(std::optional<std::string_view> login_path,
                                             std::string_view own_path);

// Whether two directory names are the same path compared component by
// component: /usr/bin, /usr/bin/ and /usr//bin/. are one directory.
bool same_directory(std::string_view a, std::string_view b);

} // namespace quarn
