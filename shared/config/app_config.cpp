/*
 * Resolves the program's settings into one AppConfig. load() runs the ".env" step, picks a default
 * document and passes it with the environment to from_lookup_with_default(), which reads a single
 * document and then settles one setting after another. A variable generally wins over the document
 * and the document over a fixed default, with a value that non_empty() rejects counting as unset.
 * Later paths default to places under earlier ones, so the order of resolution matters. The first
 * error ends resolution, and no partial configuration is returned.
 */
#include "config/app_config.h"

#include "base/utf8.h"
#include "config/built_in_document.h"
#include "config/candidate_file.h"
#include "config/config_file.h"
#include "config/dotenv_loader.h"
#include "config/file_config_parser.h"
#include "config/setting_values.h"

#include <algorithm>
#include <charconv>

namespace quarn::config {

namespace {

using platform::fail;

template <typename T> using ConfigResult = platform::Result<T, ConfigError>;

// The member pointer picks the key. A missing section and a missing key both come out as nothing,
// so callers need one fallback for the two cases.
template <typename Section, typename T>
std::optional<T> document_value(const std::optional<Section>& section, std::optional<T> Section::*key) {
    if (!section)
        return std::nullopt;
    return (*section).*key;
}

// Documents are not merged: one is chosen and the others are ignored. A document named by a
// variable wins over `source`, and failing to load it is an error, not a reason to fall back to
// the default.
ConfigResult<FileConfig> read_document(const EnvLookup& lookup, const DefaultConfigSource& source) {
    std::optional<std::string> named = non_empty(lookup("QUARN_CONFIG_FILE"));
    if (!named)
        named = non_empty(lookup("QUARN_CONFIG"));
    if (named) {
        auto loaded = load_config_file(std::filesystem::path(*named));
        if (!loaded)
            return fail(loaded.take_error());
        return std::move(**loaded);
    }
    switch (source.kind()) {
    case DefaultConfigSource::Kind::None:
        return FileConfig{};
    case DefaultConfigSource::Kind::File: {
        // Content that came with the source is parsed as it is, so the text the search read is the
        // text used. Without content the file is loaded from its path, and a failure surfaces
        // here.
        if (source.content())
            return parse_config_document(source.path(), *source.content());
        auto loaded = load_config_file(source.path());
        if (!loaded)
            return fail(loaded.take_error());
        return std::move(**loaded);
    }
    case DefaultConfigSource::Kind::BuiltIn:
        break;
    }
    return parse_file_config(built_in_document(), "<embedded:" + std::string(built_in_document_name) + ">");
}

// Finds the base for "~" style expansion and for the default working directory. It cannot fail:
// when no source gives a home, the current directory "." stands in.
std::filesystem::path home_directory(const EnvLookup& lookup, const UserHomeLookup& user_home) {
    if (auto home = non_empty(lookup("HOME")))
        return *home;
    if (auto profile = non_empty(lookup("USERPROFILE")))
        return *profile;
    // HOME is asked for again without non_empty(). A value that is not empty but was rejected
    // above still beats the user database, though it comes after USERPROFILE.
    if (auto raw = lookup("HOME"); raw && !raw->empty())
        return *raw;
    if (auto recorded = user_home())
        return *recorded;
    return ".";
}

// A variable, else the document's text as written, home-expanded.
std::optional<std::filesystem::path> path_setting(const EnvLookup& lookup, std::string_view variable,
                                                  const std::optional<std::string>& document,
                                                  const std::filesystem::path& home) {
    // Only the variable goes through non_empty(). An empty string from the document counts as set,
    // so it is expanded and returned, and the caller's default is not used.
    std::optional<std::string> found = non_empty(lookup(variable));
    if (!found)
        found = document;
    if (!found)
        return std::nullopt;
    return expand_home_path(std::filesystem::path(*found), home);
}

ConfigResult<platform::SocketAddress> parse_bind_addr(const std::string& text) {
    auto parsed = platform::SocketAddress::parse(text);
    if (!parsed)
        return fail(ConfigError::invalid_bind_addr(text));
    return *parsed;
}

ConfigResult<std::variant<platform::SocketAddress::V4, platform::SocketAddress::V6>>
parse_host(const std::string& text) {
    if (text.size() == 9) {
        std::string lowered = text;
        for (char& c : lowered)
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lowered == "localhost")
            return std::variant<platform::SocketAddress::V4, platform::SocketAddress::V6>(
                platform::SocketAddress::V4{127, 0, 0, 1});
    }
    auto ip = platform::SocketAddress::parse_ip(text);
    if (!ip)
        return fail(ConfigError::invalid_host(text));
    return *ip;
}

// Decimal digits with an optional leading '+', from 1 to 65535.
ConfigResult<uint16_t> parse_port_variable(const std::string& text) {
    std::string_view digits = text;
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    // The digits are checked before conversion, so "+", "++80", "80 " and "-1" all fail here. The
    // error carries the text as given, sign included.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return fail(ConfigError::invalid_port(text));
    // At least one digit is kept: "+0080" becomes "80", while "000" becomes "0" and then fails the
    // range check.
    while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A number too large for `unsigned` is reported through `error`; one that fits, such as 70000,
    // is caught by the range check. Both must be tested before the cast, which would otherwise cut
    // 70000 down to 4464.
    if (error != std::errc() || end != digits.data() + digits.size() || value < 1 || value > 65535)
        return fail(ConfigError::invalid_port(text));
    return static_cast<uint16_t>(value);
}

// A full address in QUARN_BIND settles the matter and leaves the host and port variables unread.
// Otherwise the address comes whole from the document or is put together from a host and a port,
// each with its own fallback.
ConfigResult<platform::SocketAddress> resolve_bind_addr(const EnvLookup& lookup,
                                                        const std::optional<FileServerConfig>& server) {
    if (auto bind = non_empty(lookup("QUARN_BIND")))
        return parse_bind_addr(*bind);
    const auto host_variable = non_empty(lookup("QUARN_HOST"));
    const auto port_variable = non_empty(lookup("QUARN_PORT"));
    if (!host_variable && !port_variable) {
        if (auto bind = non_empty(document_value(server, &FileServerConfig::bind_addr)))
            return parse_bind_addr(*bind);
    }
    std::string host_text = "127.0.0.1";
    if (host_variable)
        host_text = *host_variable;
    else if (auto host = non_empty(document_value(server, &FileServerConfig::host)))
        host_text = *host;
    auto host = parse_host(host_text);
    if (!host)
        return fail(host.take_error());

    // The port falls back on its own, so a host variable can be combined with the document's port.
    // A malformed port variable is an error and does not fall through to the document.
    uint16_t port = 9001;
    if (port_variable) {
        auto parsed = parse_port_variable(*port_variable);
        if (!parsed)
            return fail(parsed.take_error());
        port = *parsed;
    } else if (auto document_port = document_value(server, &FileServerConfig::port)) {
        port = *document_port;
    }
    // The visit covers both address families, as the host may be either.
    return std::visit([port](const auto& address) { return platform::SocketAddress(address, port); }, *host);
}

// The variable replaces the document's list as a whole; the two are not joined. Since non_empty()
// is not used, a variable set to "" or "," gives an empty list and so overrides the document. Text
// that is not valid UTF-8 is treated as unset.
std::vector<std::string> resolve_cors_origins(const EnvLookup& lookup,
                                              const std::optional<FileServerConfig>& server) {
    const auto raw = lookup("QUARN_CORS_ORIGINS");
    if (!raw || !platform::is_valid_utf8(*raw))
        return document_value(server, &FileServerConfig::cors_origins).value_or(std::vector<std::string>{});
    std::vector<std::string> origins;
    std::string_view rest = *raw;
    for (;;) {
        const size_t comma = rest.find(',');
        // Without a comma substr() takes all that is left, so the last piece needs no separate
        // handling. Blank pieces are dropped: "a, ,b" gives {"a", "b"}.
        const std::string_view piece = platform::trim_unicode_white_space(rest.substr(0, comma));
        if (!piece.empty())
            origins.emplace_back(piece);
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return origins;
}

std::string_view without_trailing_slashes(std::string_view text) {
    while (text.ends_with('/'))
        text.remove_suffix(1);
    return text;
}

// Trimmed, without trailing slashes; nothing when that leaves nothing.
std::optional<std::string> url_setting(const std::optional<std::string>& found) {
    if (!found || !platform::is_valid_utf8(*found))
        return std::nullopt;
    const std::string_view url = without_trailing_slashes(platform::trim_unicode_white_space(*found));
    if (url.empty())
        return std::nullopt;
    return std::string(url);
}

// Whether the running executable lies inside `build_dir`.
bool running_from_build_tree(const std::filesystem::path& build_dir) {
    std::error_code error;
    const auto executable = std::filesystem::canonical("/proc/self/exe", error);
    // Failure to resolve either path counts as not being in the build tree, so the source tree's
    // document is then left out of the search.
    if (error)
        return false;
    const auto tree = std::filesystem::canonical(build_dir, error);
    if (error)
        return false;
    // The paths are compared component by component, not as text: "/b/out" holds "/b/out/bin/app"
    // but not "/b/out2/app". Both are canonical by now, so links and ".." cannot upset the
    // comparison. The tree is a prefix when its own components run out first.
    const auto [tree_end, unused] =
        std::mismatch(tree.begin(), tree.end(), executable.begin(), executable.end());
    return tree_end == tree.end();
}

// The source tree's document, while the running executable lies inside the
// build tree it was built in: an installed copy must not read a path of the
// machine it was built on.
std::optional<std::filesystem::path> build_tree_document() {
    if (!running_from_build_tree(QUARN_CONFIG_BUILD_DIR))
        return std::nullopt;
    return std::filesystem::path(QUARN_CONFIG_SOURCE_DIR) / "../../assert/config" / built_in_document_name;
}

} // namespace

platform::Result<AppConfig, ConfigError> AppConfig::load() {
    // This has to come before resolution, or variables set by the ".env" step would be missed.
    load_dotenv();
    return from_lookup_with_default(process_env_lookup(), find_default_config_source());
}

platform::Result<AppConfig, ConfigError> AppConfig::from_env() {
    return load();
}

std::filesystem::path AppConfig::logs_dir() const {
    return workdir / "logs";
}

DefaultConfigSource find_default_config_source() {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    // A current directory that cannot be determined is not an error; the empty path just removes
    // that candidate.
    return find_default_config_source(build_tree_document(), error ? std::filesystem::path() : here);
}

DefaultConfigSource
find_default_config_source(const std::optional<std::filesystem::path>& build_tree_candidate,
                           const std::filesystem::path& current_dir) {
    std::vector<std::filesystem::path> candidates;
    if (build_tree_candidate)
        candidates.push_back(*build_tree_candidate);
    // An unknown current directory has no candidate of its own.
    if (!current_dir.empty())
        candidates.push_back(current_dir / "serve/assert/config" / built_in_document_name);
    // Order is priority: the build tree's document comes before the one under the current
    // directory. A candidate that is absent or untrusted lets the search go on. One that is
    // unreadable ends it, so that a broken file leads to an error instead of being silently
    // replaced by the next document.
    for (const auto& candidate : candidates) {
        CandidateFile file = read_candidate_file(candidate, FileOwnership::Trusted);
        switch (file.status) {
        case CandidateFile::Status::Read:
            return DefaultConfigSource::found(candidate, std::move(file.content));
        case CandidateFile::Status::Unreadable:
            // Resolution reads it again and reports why it cannot.
            return DefaultConfigSource::file(candidate);
        case CandidateFile::Status::Untrusted:
            report_skipped_file(candidate, file.reason);
            break;
        case CandidateFile::Status::Absent:
            break;
        }
    }
    return DefaultConfigSource::built_in();
}

// Errors can come from the document, the bind address, the headless flag, the log level and the
// reasoning mode, in that order. The path, origin and URL settings produce none here: an unusable
// URL is dropped or replaced by its default.
platform::Result<AppConfig, ConfigError> from_lookup_with_default(const EnvLookup& lookup,
                                                                  const DefaultConfigSource& source,
                                                                  const UserHomeLookup& user_home) {
    auto document = read_document(lookup, source);
    if (!document)
        return fail(document.take_error());
    const FileConfig& file = *document;
    const std::filesystem::path home = home_directory(lookup, user_home);

    // Each default builds on the value resolved before it, so these three must stay in this order.
    // With home "/home/u" and nothing set they are "/home/u/quarn", "/home/u/quarn/data" and
    // "/home/u/quarn/data/quarn.sqlite". A data root of "/d" moves the default database to
    // "/d/quarn.sqlite" and leaves the working directory alone.
    const std::filesystem::path workdir =
        path_setting(lookup, "QUARN_WORKDIR", document_value(file.storage, &FileStorageConfig::workdir), home)
            .value_or(home / "quarn");
    const std::filesystem::path data_root =
        path_setting(lookup, "QUARN_DATA_ROOT", document_value(file.storage, &FileStorageConfig::data_root),
                     home)
            .value_or(workdir / "data");
    const std::filesystem::path database_path =
        path_setting(lookup, "QUARN_DATABASE_PATH",
                     document_value(file.storage, &FileStorageConfig::database_path), home)
            .value_or(data_root / "quarn.sqlite");

    auto bind_addr = resolve_bind_addr(lookup, file.server);
    if (!bind_addr)
        return fail(bind_addr.take_error());

    // There is no default: nothing is kept as nothing, and the caller must handle that.
    auto ui_root = path_setting(lookup, "QUARN_UI_ROOT", document_value(file.ui, &FileUiConfig::root), home);

    // Unlike the paths, the document's key goes through non_empty() too, so a value it rejects is
    // the same as no key.
    auto secret_key = non_empty(lookup("QUARN_SECRET_KEY"));
    if (!secret_key)
        secret_key = non_empty(document_value(file.security, &FileSecurityConfig::secret_key));

    auto chrome_path = path_setting(lookup, "QUARN_CHROME_PATH",
                                    document_value(file.browser, &FileBrowserConfig::chrome_path), home);

    // The document's value is the starting point, and the variable replaces it only if it parses.
    // A variable with other text fails the whole load instead of leaving the document's value in
    // force.
    bool chrome_headless = document_value(file.browser, &FileBrowserConfig::headless).value_or(false);
    if (auto text = non_empty(lookup("QUARN_CHROME_HEADLESS"))) {
        auto parsed = lookup_bool_value("QUARN_CHROME_HEADLESS", *text);
        if (!parsed)
            return fail(parsed.take_error());
        chrome_headless = *parsed;
    }

    std::vector<std::string> cors_origins = resolve_cors_origins(lookup, file.server);

    LogLevel log_level = document_value(file.logging, &FileLoggingConfig::level).value_or(LogLevel::Info);
    if (auto text = non_empty(lookup("QUARN_LOG_LEVEL"))) {
        auto parsed = parse_log_level(*text);
        if (!parsed)
            return fail(parsed.take_error());
        log_level = *parsed;
    }

    AgentReasoningMode mode =
        document_value(file.agent, &FileAgentConfig::reasoning_mode).value_or(AgentReasoningMode::Medium);
    // The second variable is asked only when the first gives nothing. A first one with an unknown
    // mode is an error even if the second is valid.
    auto mode_text = non_empty(lookup("QUARN_AGENT_REASONING_MODE"));
    if (!mode_text)
        mode_text = non_empty(lookup("QUARN_CODEX_REASONING_MODE"));
    if (mode_text) {
        auto parsed = parse_agent_reasoning_mode(*mode_text);
        if (!parsed)
            return fail(parsed.take_error());
        mode = *parsed;
    }

    // The source is chosen before the URL is tidied. A variable such as "/" therefore hides the
    // document's URL, is then reduced to nothing and ends in the built-in default.
    auto cdn_text = non_empty(lookup("QUARN_CDN_BASE_URL"));
    if (!cdn_text)
        cdn_text = document_value(file.cdn, &FileCdnConfig::base_url);
    std::string cdn_base_url = url_setting(cdn_text).value_or(std::string(default_cdn_base_url));

    // Chosen in the same way, but without a default: a text that url_setting() reduces to nothing
    // leaves platform_url unset.
    auto platform_text = non_empty(lookup("QUARN_PLATFORM_URL"));
    if (!platform_text)
        platform_text = non_empty(document_value(file.platform, &FilePlatformConfig::url));

    // The token is independent of the URL, so either may be present without the other.
    auto platform_token = non_empty(lookup("QUARN_PLATFORM_TOKEN"));
    if (!platform_token)
        platform_token = non_empty(document_value(file.platform, &FilePlatformConfig::token));

    return AppConfig{
        .workdir = workdir,
        .data_root = data_root,
        .database_path = database_path,
        .bind_addr = *bind_addr,
        .ui_root = std::move(ui_root),
        .secret_key = std::move(secret_key),
        .chrome_path = std::move(chrome_path),
        .chrome_headless = chrome_headless,
        .cors_origins = std::move(cors_origins),
        .log_level = log_level,
        .agent_reasoning_mode = mode,
        .cdn_base_url = std::move(cdn_base_url),
        .platform_url = url_setting(platform_text),
        .platform_token = std::move(platform_token),
    };
}

} // namespace quarn::config
