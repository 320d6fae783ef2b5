/*
 * Compresses a text in one call with the encoder's default quality and window, and throws when the
 * encoder reports failure.
 */
#include "brotli_fixture.h"

#include <brotli/encode.h>

#include <stdexcept>

namespace quarn_test {

std::vector<std::uint8_t> brotli_compress(std::string_view text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    // Goes in as the buffer's capacity and comes back as the number of bytes written, to which the
    // vector is cut.
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                               reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()))
        throw std::runtime_error("brotli compression failed");
    out.resize(size);
    return out;
}

} // namespace quarn_test
