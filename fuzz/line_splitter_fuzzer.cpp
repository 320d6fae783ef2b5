// Input: the bytes of a stream, cut into reads of random sizes (the sizes are
// taken from the end of the input). The lines that come out, joined, are the
// stream; every line but an unterminated last one ends its line.
#include "fuzz_check.h"
#include "process/line_splitter.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    platform::process::LineSplitter splitter;
    std::string stream;
    std::string joined;
    size_t unterminated = 0;
    const auto sink = [&](std::string line) {
        FUZZ_CHECK(!line.empty(), "an empty line after " + std::to_string(joined.size()) + " bytes");
        if (line.back() != '\n' && line.back() != '\r')
            ++unterminated;
        joined += line;
    };
    while (provider.remaining_bytes() > 0) {
        const auto length = provider.ConsumeIntegralInRange<size_t>(0, 96);
        const std::string chunk = provider.ConsumeBytesAsString(length);
        stream += chunk;
        splitter.feed(chunk, sink);
        FUZZ_CHECK(unterminated == 0, "an unterminated line before the end");
        FUZZ_CHECK(stream.starts_with(joined), "lines differ from the stream");
    }
    splitter.finish(sink);
    FUZZ_CHECK(unterminated <= 1, "more than one unterminated line");
    FUZZ_CHECK(joined == stream, "lines joined: " + joined + "\nstream: " + stream);
    return 0;
}
