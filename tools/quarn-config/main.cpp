// quarn-config: resolves the configuration exactly as the client does at
// start-up (the ".env" step included) and prints it, so that a user can see
// which settings are in effect.
#include "config_json.h"

#include <cstdio>
#include <string>

int main() {
    const auto config = quarn::config::AppConfig::load();
    if (!config) {
        const std::string line = config.error().message() + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        return 1;
    }
    const std::string output = config_json(*config) + "\n";
    if (std::fwrite(output.data(), 1, output.size(), stdout) != output.size() || std::fflush(stdout) != 0)
        return 1;
    return 0;
}
