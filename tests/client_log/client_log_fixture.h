/*
 * Lets tests write through a real client logger and read the file back as parsed records. The
 * logger gets its working directory from an in-memory variable lookup, and reading splits the log
 * into fields, turning malformed content into test failures.
 */
#pragma once

#include "client_log.h"
#include "file_text.h"
#include "temp_dir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace client_log_test {

struct Record {
    std::string time;
    std::string level; // as written, padding included
    std::string target;
    std::string text;
};

// The returned lookup owns its map, so it can outlive this call; a name not in the map yields
// nullopt.
inline quarn::config::EnvLookup variables(std::map<std::string, std::string> values) {
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        const auto found = values.find(std::string(name));
        return found == values.end() ? std::nullopt : std::optional(found->second);
    };
}

// A logger whose configuration resolved to the working directory `workdir`.
inline quarn::ClientLogger logger_in(const std::filesystem::path& workdir) {
    const auto lookup = variables({{"QUARN_WORKDIR", workdir.string()}, {"HOME", "/nonexistent"}});
    return quarn::ClientLogger::initialize(
        quarn::config::from_lookup_with_default(lookup, quarn::config::DefaultConfigSource::none()), lookup);
}

using quarn_test::read_file;

// Every line of the log, which must all have the record form.
inline std::vector<Record> read_records(const std::filesystem::path& log) {
    // The level takes five characters, or more if the rest needs it, so padding stays inside:
    // "INFO  shell before" gives the level "INFO ", the target "shell" and the text "before".
    static const std::regex form(R"((\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}) (.{5,}?) (\S+) (.*))");
    std::vector<Record> records;
    const std::string content = read_file(log);
    size_t start = 0;
    while (start < content.size()) {
        const size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "unterminated last line";
            break;
        }
        const std::string line = content.substr(start, end - start);
        std::smatch match;
        // A bad line fails the test but is skipped, so the records after it are still returned.
        if (std::regex_match(line, match, form))
            records.push_back({match[1], match[2], match[3], match[4]});
        else
            ADD_FAILURE() << "not a record: " << line;
        start = end + 1;
    }
    return records;
}

} // namespace client_log_test
