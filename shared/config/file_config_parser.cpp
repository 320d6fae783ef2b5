/*
 * Parses a TOML document and binds it strictly to a FileConfig. parse_file_config lets toml++
 * check the syntax, then bind_document walks the top-level keys in document order and hands each
 * section to bind_top_level, which lists the fields of that section with their binders.
 * bind_section matches the keys it meets against that list, and a binder checks the type of one
 * value and converts it. The first problem stops the run: its text travels up as a BindError, and
 * parse_file_config adds the display path and makes it a ConfigError.
 */
#include "config/file_config_parser.h"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <functional>
#include <span>
#include <utility>

namespace quarn::config {

namespace {

// The reader's own text for a syntax error, or ours for a binding error.
struct BindError {
    std::string text;
};

// Binders fail with text alone, since they do not know the path of the document.
template <typename T> using Bound = platform::Result<T, BindError>;

BindError bind_error(std::string text) {
    return {std::move(text)};
}

std::string position(const toml::source_region& source) {
    return " at line " + std::to_string(source.begin.line) + ", column " +
           std::to_string(source.begin.column);
}

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string expected_list(std::span<const std::string_view> names) {
    auto quoted = [](std::string_view name) { return "`" + std::string(name) + "`"; };
    if (names.size() == 1)
        return quoted(names[0]);
    if (names.size() == 2)
        return quoted(names[0]) + " or " + quoted(names[1]);
    std::string list = "one of ";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            list += ", ";
        list += quoted(names[i]);
    }
    return list;
}

BindError unknown_field(std::string_view key, std::span<const std::string_view> names) {
    return bind_error("unknown field `" + std::string(key) + "`, expected " + expected_list(names));
}

std::string_view type_name(const toml::node& node) {
    switch (node.type()) {
    case toml::node_type::table:
        return "table";
    case toml::node_type::array:
        return "array";
    case toml::node_type::string:
        return "string";
    case toml::node_type::integer:
        return "integer";
    case toml::node_type::floating_point:
        return "float";
    case toml::node_type::boolean:
        return "boolean";
    case toml::node_type::date:
        return "date";
    case toml::node_type::time:
        return "time";
    case toml::node_type::date_time:
        return "date-time";
    default:
        return "nothing";
    }
}

BindError invalid_type(std::string_view key, std::string_view expected, const toml::node& node) {
    return bind_error("invalid type for `" + std::string(key) + "`: expected " + std::string(expected) +
                      ", found " + std::string(type_name(node)) + position(node.source()));
}

// The entries of a table in the order the document writes them; the reader
// keeps tables sorted by key, but the first problem in reading order is the
// one to report.
std::vector<std::pair<const toml::key*, const toml::node*>> in_document_order(const toml::table& table) {
    // The entries point into `table`, so they are valid only while the document lives.
    std::vector<std::pair<const toml::key*, const toml::node*>> entries;
    for (const auto& [key, node] : table)
        entries.emplace_back(&key, &node);
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const auto& x = a.first->source().begin;
        const auto& y = b.first->source().begin;
        return std::pair(x.line, x.column) < std::pair(y.line, y.column);
    });
    return entries;
}

Bound<std::string> bind_string(std::string_view key, const toml::node& node) {
    if (const auto* value = node.as_string())
        return value->get();
    return platform::fail(invalid_type(key, "a string", node));
}

Bound<uint16_t> bind_port(std::string_view key, const toml::node& node) {
    // as_integer is null for the other node types and nothing is converted, so both `port = "80"`
    // and `port = 80.0` are type errors.
    const auto* value = node.as_integer();
    if (!value)
        return platform::fail(invalid_type(key, "an integer from 0 to 65535", node));
    // A TOML integer is a signed 64-bit value. The range is checked before narrowing, because
    // 65536 would otherwise wrap to port 0.
    const int64_t number = value->get();
    if (number < 0 || number > 65535)
        return platform::fail(bind_error("invalid value for `" + std::string(key) +
                                         "`: " + std::to_string(number) +
                                         " is not an integer from 0 to 65535" + position(node.source())));
    return static_cast<uint16_t>(number);
}

Bound<bool> bind_bool(std::string_view key, const toml::node& node) {
    if (const auto* value = node.as_boolean())
        return value->get();
    return platform::fail(invalid_type(key, "a boolean", node));
}

Bound<std::vector<std::string>> bind_string_array(std::string_view key, const toml::node& node) {
    const auto* array = node.as_array();
    if (!array)
        return platform::fail(invalid_type(key, "an array of strings", node));
    std::vector<std::string> items;
    // The error points at the offending item, not at the array: ["a", 1] reports an integer at the
    // position of the 1. An empty array gives an empty list, which stays distinct from an absent
    // key.
    for (const auto& item : *array) {
        const auto* text = item.as_string();
        if (!text)
            return platform::fail(invalid_type(key, "an array of strings", item));
        items.push_back(text->get());
    }
    return items;
}

// Maps a word to the enumerator with the same index in `words`, so the values of E must run from 0
// in the order of the words. The match is exact, case included: "info" is index 2 of level_words
// and gives LogLevel::Info, while "Info" is an unknown variant.
template <typename E, size_t N>
Bound<E> bind_variant(std::string_view key, const toml::node& node,
                      const std::array<std::string_view, N>& words) {
    const auto* value = node.as_string();
    if (!value)
        return platform::fail(invalid_type(key, "a string", node));
    for (size_t i = 0; i < N; ++i) {
        if (value->get() == words[i])
            return static_cast<E>(i);
    }
    return platform::fail(
        bind_error("unknown variant `" + value->get() + "`, expected " + expected_list(words)));
}

// The index of a word is the value of its enumerator, here and in mode_words. Both directions
// depend on it, bind_variant when parsing and the two name functions when printing, so an
// enumerator that is added or moved needs the same change in its array.
constexpr std::array<std::string_view, 5> level_words = {"error", "warn", "info", "debug", "trace"};
constexpr std::array<std::string_view, 3> mode_words = {"high", "medium", "low"};

// One key of a section: its name and how its value is stored into the record.
template <typename Record> struct Field {
    std::string_view name;
    // Gives nothing on success. The signature hides the type of the value, so fields of different
    // types fit in one vector.
    std::function<std::optional<BindError>(Record&, const toml::node&)> bind;
};

// Joins a member pointer and a binder into one row. The closure passes the row's name to the
// binder, so that errors show the key, and writes the member only on success. The name is kept as
// a view, so it must outlive the row, as the string literals passed here do.
template <typename Record, typename T, typename Binder>
Field<Record> field(std::string_view name, std::optional<T> Record::*member, Binder binder) {
    return {name, [name, member, binder](Record& record, const toml::node& node) -> std::optional<BindError> {
                auto value = binder(name, node);
                if (!value)
                    return value.take_error();
                record.*member = std::move(value).value();
                return std::nullopt;
            }};
}

// Builds a Record from a table, starting with every field absent and filling those the table
// writes. An empty table thus gives a present record without values. A key outside `fields` is an
// error rather than ignored, so a misspelt `hots` under `server` is reported together with the
// accepted names.
template <typename Record>
Bound<Record> bind_section(std::string_view section, const toml::node& node,
                           const std::vector<Field<Record>>& fields) {
    const auto* table = node.as_table();
    if (!table)
        return platform::fail(invalid_type(section, "a table", node));
    std::vector<std::string_view> names;
    for (const auto& f : fields)
        names.push_back(f.name);
    Record record{};
    for (const auto& [key, value] : in_document_order(*table)) {
        const auto match = std::find_if(fields.begin(), fields.end(),
                                        [&name = key](const auto& f) { return f.name == name->str(); });
        if (match == fields.end())
            return platform::fail(unknown_field(key->str(), names));
        if (auto error = match->bind(record, *value))
            return platform::fail(std::move(*error));
    }
    return record;
}

// Assigns `slot` only after the whole section has bound, so a half-filled record does not reach
// the configuration.
template <typename Record>
std::optional<BindError> bind_into(std::optional<Record>& slot, std::string_view section,
                                   const toml::node& node, const std::vector<Field<Record>>& fields) {
    auto record = bind_section(section, node, fields);
    if (!record)
        return record.take_error();
    slot = std::move(record).value();
    return std::nullopt;
}

// Picks the field list by section name. bind_document has already checked the name against
// section_names, so the last return needs no test: what is left is `browser`. A name added to
// section_names without a branch here would be bound as a browser section.
std::optional<BindError> bind_top_level(FileConfig& config, std::string_view name, const toml::node& node) {
    using S = FileServerConfig;
    using St = FileStorageConfig;
    using B = FileBrowserConfig;
    if (name == "server")
        return bind_into<S>(config.server, name, node,
                            {field("bindAddr", &S::bind_addr, bind_string),
                             field("host", &S::host, bind_string), field("port", &S::port, bind_port),
                             field("corsOrigins", &S::cors_origins, bind_string_array)});
    if (name == "storage")
        return bind_into<St>(config.storage, name, node,
                             {field("workdir", &St::workdir, bind_string),
                              field("dataRoot", &St::data_root, bind_string),
                              field("databasePath", &St::database_path, bind_string)});
    if (name == "cdn")
        return bind_into<FileCdnConfig>(config.cdn, name, node,
                                        {field("baseUrl", &FileCdnConfig::base_url, bind_string)});
    if (name == "platform")
        return bind_into<FilePlatformConfig>(config.platform, name, node,
                                             {field("url", &FilePlatformConfig::url, bind_string),
                                              field("token", &FilePlatformConfig::token, bind_string)});
    // Both names fill the same slot, but a type error for the section shows the name that was
    // written.
    if (name == "agent" || name == "codex")
        return bind_into<FileAgentConfig>(config.agent, name, node,
                                          {field("reasoningMode", &FileAgentConfig::reasoning_mode,
                                                 [](std::string_view key, const toml::node& n) {
                                                     return bind_variant<AgentReasoningMode>(key, n,
                                                                                             mode_words);
                                                 })});
    if (name == "security")
        return bind_into<FileSecurityConfig>(
            config.security, name, node, {field("secretKey", &FileSecurityConfig::secret_key, bind_string)});
    if (name == "ui")
        return bind_into<FileUiConfig>(config.ui, name, node,
                                       {field("root", &FileUiConfig::root, bind_string)});
    if (name == "logging")
        return bind_into<FileLoggingConfig>(
            config.logging, name, node,
            {field("level", &FileLoggingConfig::level, [](std::string_view key, const toml::node& n) {
                return bind_variant<LogLevel>(key, n, level_words);
            })});
    return bind_into<B>(
        config.browser, name, node,
        {field("chromePath", &B::chrome_path, bind_string), field("headless", &B::headless, bind_bool)});
}

// These are the accepted top-level keys, in the order in which the unknown-field message lists
// them. Each needs its handling in bind_top_level.
constexpr std::array<std::string_view, 10> section_names = {
    "server", "storage", "cdn", "platform", "agent", "codex", "security", "ui", "logging", "browser"};

Bound<FileConfig> bind_document(const toml::table& document) {
    FileConfig config;
    // Covers both names of the section. toml++ rejects a repeated key by itself, but to it `agent`
    // and `codex` are different keys, and the second would overwrite the first.
    bool agent_seen = false;
    for (const auto& [key, node] : in_document_order(document)) {
        const std::string_view name = key->str();
        if (std::find(section_names.begin(), section_names.end(), name) == section_names.end())
            return platform::fail(unknown_field(name, section_names));
        if (name == "agent" || name == "codex") {
            // Two names for one section: the second one seen is a repeat.
            if (agent_seen)
                return platform::fail(bind_error("duplicate field `agent`"));
            agent_seen = true;
        }
        if (auto error = bind_top_level(config, name, *node))
            return platform::fail(std::move(*error));
    }
    return config;
}

} // namespace

std::string_view log_level_name(LogLevel level) {
    return level_words[static_cast<size_t>(level)];
}

std::string_view agent_reasoning_mode_name(AgentReasoningMode mode) {
    return mode_words[static_cast<size_t>(mode)];
}

platform::Result<FileConfig, ConfigError> parse_file_config(std::string_view text,
                                                            const std::string& display_path) {
    // Declared outside the try block because binding reads its nodes after the parse.
    toml::table document;
    try {
        document = toml::parse(text, std::string_view(display_path));
    } catch (const toml::parse_error& error) {
        // Syntax errors arrive as exceptions and binding errors as return values; both leave as
        // ParseConfig.
        return platform::fail(ConfigError::parse_config(display_path, std::string(error.description()) +
                                                                          position(error.source())));
    }
    auto bound = bind_document(document);
    if (!bound)
        return platform::fail(ConfigError::parse_config(display_path, bound.error().text));
    return std::move(bound).value();
}

} // namespace quarn::config
