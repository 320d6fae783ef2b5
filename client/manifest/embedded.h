#pragma once

#include <cstdint>
#include <span>

// Files compiled into the client at build time.
namespace quarn::embedded {

// frontend/index.html, compressed with Brotli.
std::span<const std::uint8_t> index_html_br();
// icons/32x32.png as raw RGBA, 4 bytes a pixel, rows top to bottom.
std::span<const std::uint8_t> default_icon_rgba();

} // namespace quarn::embedded
