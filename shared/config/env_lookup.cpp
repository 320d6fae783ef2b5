/*
 * Supplies the two lookups that ask the real system, one for environment variables and one for the
 * current user's home directory. Each is a closure that queries afresh on every call.
 */
#include "config/env_lookup.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace quarn::config {

EnvLookup process_env_lookup() {
    return [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (!value)
            return std::nullopt;
        return std::string(value);
    };
}

UserHomeLookup user_database_home_lookup() {
    return []() -> std::optional<std::filesystem::path> {
        long size = sysconf(_SC_GETPW_R_SIZE_MAX);
        // sysconf gives -1 when it has no size to suggest.
        std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
        passwd entry{};
        passwd* found = nullptr;
        // A return of 0 with a null `found` means the user has no entry.
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
            !found->pw_dir || found->pw_dir[0] == '\0')
            return std::nullopt;
        return std::filesystem::path(found->pw_dir);
    };
}

} // namespace quarn::config
