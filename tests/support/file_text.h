#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quarn_test {

// The bytes of a file as they are, or "" when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// Writes `text` as the whole content of a file.
void write_file(const std::filesystem::path& path, const std::string& text);

// The names of the entries of a directory, sorted.
std::vector<std::filesystem::path> entries_in(const std::filesystem::path& directory);

// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

} // namespace quarn_test
