// Input: a piece limit (the first byte), then the bytes of a stream, cut into
// reads of random sizes (the sizes are taken from the end of the input). The
// lines that come out, joined, are the stream; every line but an unterminated
// last one ends its line or is a piece of a long one: at most the limit, cut
// between UTF-8 sequences, so that the pieces decode as the whole.
#include "base/utf8.h"
#include "fuzz_check.h"
#include "process/line_splitter.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    const auto limit = provider.ConsumeIntegralInRange<size_t>(4, 64);
    platform::process::LineSplitter splitter(limit);
    std::string stream;
    std::string joined;
    std::string decoded;
    size_t unterminated = 0;
    const auto sink = [&](std::string line) {
        FUZZ_CHECK(!line.empty(), "an empty line after " + std::to_string(joined.size()) + " bytes");
        FUZZ_CHECK(line.size() <= limit, "a line of " + std::to_string(line.size()) + " bytes");
        // A piece is cut only from more than the limit, at most three bytes
        // short of it.
        if (line.back() != '\n' && line.back() != '\r' && line.size() + 3 < limit)
            ++unterminated;
        joined += line;
        decoded += platform::decode_utf8_lossy(line);
    };
    while (provider.remaining_bytes() > 0) {
        const auto length = provider.ConsumeIntegralInRange<size_t>(0, 96);
        const std::string chunk = provider.ConsumeBytesAsString(length);
        stream += chunk;
        splitter.feed(chunk, sink);
        FUZZ_CHECK(unterminated == 0, "a short unterminated line before the end");
        FUZZ_CHECK(stream.starts_with(joined), "lines differ from the stream");
    }
    splitter.finish(sink);
    FUZZ_CHECK(unterminated <= 1, "more than one short unterminated line");
    FUZZ_CHECK(joined == stream, "lines joined: " + joined + "\nstream: " + stream);
    FUZZ_CHECK(decoded == platform::decode_utf8_lossy(stream), "pieces decode differently from the stream");
    return 0;
}
