/*
 * Resolves the running executable's directory once, during static initialisation, and keeps either
 * that directory or an error text. Each lookup then only joins a name to the stored directory.
 */
#include "process/executable_location.h"

#include <system_error>

namespace platform::process {

namespace {

struct OwnLocation {
    std::filesystem::path directory;
    std::string error;
};

OwnLocation find_own_location() {
    std::error_code error;
    const auto path = std::filesystem::canonical("/proc/self/exe", error);
    if (error)
        return {{}, "cannot determine the program's own location: " + error.message()};
    return {path.parent_path(), {}};
}

// Taken at start-up, before anything can rename or replace the executable.
const OwnLocation own_location = find_own_location();

} // namespace

Result<std::filesystem::path> locate_beside_self(std::string_view name) {
    // A failure at start-up has no caller to go to, so it is stored and returned from each call
    // here.
    if (!own_location.error.empty())
        return fail(Error(own_location.error));
    return own_location.directory / name;
}

} // namespace platform::process
