// Replaces TARGET with the bytes of DATA the way a saved export does, so that
// a test can do it as another user. Prints the failure and exits with 1.
// Usage: replace_file_tool TARGET STAGING_DIRECTORY DATA
#include "http/replacement_file.h"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s TARGET STAGING_DIRECTORY DATA\n", argv[0]);
        return 2;
    }
    std::string_view data = argv[3];
    auto file = platform::http::ReplacementFile::create(argv[1], argv[2]);
    if (!file) {
        std::fprintf(stderr, "%s\n", file.error().message().c_str());
        return 1;
    }
    auto written = file->write(std::as_bytes(std::span(data)));
    auto committed = written ? file->commit() : written;
    if (!committed) {
        std::fprintf(stderr, "%s\n", committed.error().message().c_str());
        return 1;
    }
    return 0;
}
