/*
 * Feeds the whole input to Brotli's streaming decoder and collects the output in buffer-sized
 * pieces until the stream ends or fails.
 */
#include "shell/brotli.h"

#include <brotli/decode.h>

#include <memory>

namespace platform::shell {

Result<std::string> brotli_decode(std::span<const std::uint8_t> compressed) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder)
        return fail(Error("brotli: out of memory"));

    std::string output;
    // The decoder advances the input position itself, so it carries over between rounds, while the
    // output buffer starts afresh.
    const std::uint8_t* next_in = compressed.data();
    std::size_t available_in = compressed.size();
    std::uint8_t buffer[16384];
    while (true) {
        std::uint8_t* next_out = buffer;
        std::size_t available_out = sizeof buffer;
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // Appended before the result is examined, because the final round yields bytes too: 20000
        // bytes arrive as 16384 and then 3616.
        output.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            if (available_in != 0)
                return fail(Error("brotli: data after the end of the stream"));
            return output;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            continue;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            // All input was offered at the start, so a request for more means the stream was cut
            // short.
            return fail(Error("brotli: truncated stream"));
        case BROTLI_DECODER_RESULT_ERROR:
            return fail(Error(std::string("brotli: ") +
                              BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get()))));
        }
    }
}

} // namespace platform::shell
