// Saves one export the way the page's save command does, with a save dialog
// that is accepted at once with DEST. Prints the milliseconds from the
// dialog's acceptance to the command's answer, and how far the process's
// peak resident memory rose above its resident memory at that moment (KiB).
// Usage: export_driver URL DEST
#include "export/save_export_archive.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// A "VmRSS:" or "VmHWM:" figure of this process in KiB, or -1.
long status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(field.size()));
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s URL DEST\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dest = argv[2];
    std::chrono::steady_clock::time_point accepted;
    long rss_at_acceptance = 0;
    auto answer = quarn::save_export_archive(argv[1], dest.filename().string(), [&](const std::string&) {
        rss_at_acceptance = status_kib("VmRSS:");
        accepted = std::chrono::steady_clock::now();
        return platform::Result<std::optional<std::filesystem::path>>(dest);
    });
    const auto elapsed = std::chrono::steady_clock::now() - accepted;
    if (!answer) {
        std::fprintf(stderr, "export failed: %s\n", answer.error().c_str());
        return 1;
    }
    std::printf("%.3f %ld\n", std::chrono::duration<double, std::milli>(elapsed).count(),
                status_kib("VmHWM:") - rss_at_acceptance);
    return 0;
}
