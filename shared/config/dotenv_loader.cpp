/*
 * Finds a ".env" file by walking up from a directory and copies its definitions into the process
 * environment. The search yields raw text, which load_dotenv parses and applies only where a
 * variable is missing.
 */
#include "config/dotenv_loader.h"

#include "config/candidate_file.h"
#include "config/dotenv_parser.h"

#include <cstdlib>
#include <map>

namespace quarn::config {

std::optional<std::string> read_trusted_dotenv(const std::filesystem::path& start) {
    std::filesystem::path directory = start;
    for (;;) {
        const std::filesystem::path path = directory / ".env";
        CandidateFile candidate = read_candidate_file(path, FileOwnership::Trusted);
        switch (candidate.status) {
        case CandidateFile::Status::Read:
            return std::move(candidate.content);
        // A file that exists but cannot be read ends the search, so the file of a parent directory
        // does not stand in for it.
        case CandidateFile::Status::Unreadable:
            report_skipped_file(path, candidate.reason);
            return std::nullopt;
        case CandidateFile::Status::Untrusted:
            report_skipped_file(path, candidate.reason);
            // Leaves only the switch; the walk goes on to the parent.
            break;
        case CandidateFile::Status::Absent:
            break;
        }
        const std::filesystem::path parent = directory.parent_path();
        // The root "/" is its own parent, and a relative "a" has an empty one; both end the loop.
        if (parent == directory || parent.empty())
            return std::nullopt;
        directory = parent;
    }
}

void load_dotenv() {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    if (error)
        return;
    const auto text = read_trusted_dotenv(here);
    if (!text)
        return;
    // The last definition of a key in the file wins.
    std::map<std::string, std::string> values;
    for (auto& [key, value] : parse_dotenv(*text).definitions)
        values[key] = std::move(value);
    for (const auto& [key, value] : values) {
        if (!std::getenv(key.c_str()))
            setenv(key.c_str(), value.c_str(), 0);
    }
}

} // namespace quarn::config
