/*
 * Turns a configuration file into a FileConfig in two steps, a guarded read and then a parse, so a
 * caller that already holds the content can enter at the second.
 */
#include "config/config_file.h"

#include "base/utf8.h"
#include "config/candidate_file.h"
#include "config/file_config_parser.h"

namespace quarn::config {

platform::Result<FileConfig, ConfigError> parse_config_document(const std::filesystem::path& path,
                                                                const std::string& content) {
    if (!platform::is_valid_utf8(content))
        return platform::fail(ConfigError::read_config(path, "the file is not valid UTF-8"));
    // The bytes of the path itself need not be UTF-8, so the name shown in errors is decoded
    // lossily instead of failing.
    return parse_file_config(content, platform::decode_utf8_lossy(path.native()));
}

platform::Result<std::optional<FileConfig>, ConfigError>
load_config_file(const std::optional<std::filesystem::path>& path) {
    if (!path)
        return std::optional<FileConfig>();
    const CandidateFile file = read_candidate_file(*path, FileOwnership::Any);
    if (file.status != CandidateFile::Status::Read)
        return platform::fail(ConfigError::read_config(*path, file.reason));
    auto parsed = parse_config_document(*path, file.content);
    // The two Result types differ, so the error moves across.
    if (!parsed)
        return platform::fail(parsed.take_error());
    return std::optional<FileConfig>(std::move(parsed).value());
}

} // namespace quarn::config
