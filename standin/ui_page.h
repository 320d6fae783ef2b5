#pragma once

#include <string>
#include <string_view>

namespace standin {

// The service's web page: the exports with their save buttons and a few
// links that leave the window. `origin` is "http://" and the service's
// address text; export addresses on the page are absolute on it.
std::string render_ui_page(std::string_view origin);

} // namespace standin
