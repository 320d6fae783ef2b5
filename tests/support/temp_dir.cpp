/*
 * Ties a uniquely named directory to an object's lifetime.
 */
#include "temp_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace quarn_test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quarn-test-XXXXXX").string();
    // Replaces the X characters in place, so pattern then holds the real path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir() {
    // Removal errors are dropped because a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace quarn_test
