/*
 * Small helpers that read and write whole files, list directories and split text for tests.
 */
#include "file_text.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace quarn_test {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the content can be read back
    // at once.
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::filesystem::path> entries_in(const std::filesystem::path& directory) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        found.push_back(entry.path().filename());
    // Directory iteration has no defined order; sorting makes comparisons repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // "a\n\nb\n" gives "a", "" and "b": empty lines are kept, but a final line feed adds none.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace quarn_test
