#pragma once

#include <filesystem>
#include <string>

namespace quarn_test {

// Whether this process may act as another user: only root may, and only as
// another user do permission bits stop anything.
bool can_act_as_other_user();

// Runs `script` with /bin/sh as the unprivileged user nobody, in `directory`;
// true when it exits with status 0.
bool run_as_nobody(const std::string& script, const std::filesystem::path& directory);

// Creates `path` as a directory that everyone may write into, without the
// sticky bit: a shared directory where another user can plant, rename and
// remove anything. Its parents must let everyone through.
void make_shared_directory(const std::filesystem::path& path);

// Lets everyone through `path` (mode 0711), so that another user reaches the
// shared directories inside a private temporary directory.
void open_for_traversal(const std::filesystem::path& path);

} // namespace quarn_test
