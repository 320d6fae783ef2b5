// Input: "WINDOW\nCOMMITTED\nREPORTED\nMESSAGE": the label of the calling
// window, the view's last committed URL, the URL the calling document
// reports, then the JSON text the page posted. With fewer than three line
// feeds the whole input is the message, from a loopback page in `main`.
//
// Runs what the page bridge does with a message up to the point where it
// would need a page view: decode, judge the page URL, check the arguments,
// decide access, route. The client's own permission table and command table
// are used (its commands granted to the same pages as the table's
// operations); the command's handler only reads its arguments.
#include "fuzz_check.h"
#include "manifest/page_permissions.h"
#include "shell/bridge/call_router.h"
#include "shell/bridge/url_origin.h"
#include "url/url.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace platform::shell;

namespace {

struct Input {
    std::string window = "main";
    std::string committed = "http://127.0.0.1:4310/";
    std::string reported = "http://127.0.0.1:4310/";
    std::string_view message;
};

Input split(std::string_view data) {
    Input input;
    std::string_view fields[3];
    std::string_view rest = data;
    for (auto& field : fields) {
        const auto end = rest.find('\n');
        if (end == std::string_view::npos) {
            input.message = data;
            return input;
        }
        field = rest.substr(0, end);
        rest.remove_prefix(end + 1);
    }
    input.window = fields[0];
    input.committed = fields[1];
    input.reported = fields[2];
    input.message = rest;
    return input;
}

CommandTable client_commands() {
    // The client's command, with its argument schema; the handler reads its
    // arguments the way the real one does.
    CommandTable commands;
    commands["save_export_archive"] = Command{
        quarn::page_grants(),
        {{"url", ArgumentType::String}, {"fileName", ArgumentType::String}},
        [](const nlohmann::json& args, const CommandContext&) -> CommandAnswer {
            return nlohmann::json(args.at("url").get<std::string>() + args.at("fileName").get<std::string>());
        }};
    return commands;
}

// The nesting of a JSON text as the parser sees it; -1 when it is not JSON.
int parsed_depth(std::string_view text, nlohmann::json& parsed) {
    int deepest = 0;
    parsed = nlohmann::json::parse(
        text,
        [&deepest](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
            if (event == nlohmann::json::parse_event_t::object_start ||
                event == nlohmann::json::parse_event_t::array_start)
                deepest = std::max(deepest, depth + 1);
            return true;
        },
        /*allow_exceptions=*/false);
    return parsed.is_discarded() ? -1 : deepest;
}

// What decode_bridge_call must accept: JSON no deeper than the limit, an
// object with a non-empty text "name" without NUL and, when present, "args"
// null or an object.
bool is_well_formed_call(std::string_view text) {
    nlohmann::json parsed;
    const int depth = parsed_depth(text, parsed);
    if (depth < 0 || depth > kMaxBridgeNesting || !parsed.is_object())
        return false;
    const auto name = parsed.find("name");
    if (name == parsed.end() || !name->is_string() || name->get_ref<const std::string&>().empty() ||
        name->get_ref<const std::string&>().find('\0') != std::string::npos)
        return false;
    const auto args = parsed.find("args");
    return args == parsed.end() || args->is_null() || args->is_object();
}

// The text reaches the page whole: the reply channel takes C strings.
void check_refusal(const std::string& refusal) {
    FUZZ_CHECK(!refusal.empty(), "an empty refusal");
    FUZZ_CHECK(refusal.find('\0') == std::string::npos, "a refusal holding a NUL: " + refusal);
    FUZZ_CHECK(refusal.starts_with("Command ") || refusal.starts_with("Bridge message ") ||
                   refusal.starts_with("Not allowed to open url "),
               refusal);
}

// Every argument the schema lists has its type, and a text argument reaches
// the native side as it was checked (C strings end at NUL).
void check_accepted_arguments(const ArgumentSchema& schema, const nlohmann::json& args) {
    for (const auto& declared : schema) {
        const auto value = args.find(declared.name);
        if (value == args.end() || value->is_null()) {
            FUZZ_CHECK(declared.presence == Presence::Optional,
                       "required argument missing: " + declared.name);
            continue;
        }
        switch (declared.type) {
        case ArgumentType::String: {
            const auto& text = value->get_ref<const std::string&>();
            FUZZ_CHECK(text.find('\0') == std::string::npos, "argument " + declared.name + " holds a NUL");
            break;
        }
        case ArgumentType::Integer:
            FUZZ_CHECK(value->is_number_integer(), declared.name);
            break;
        case ArgumentType::Number:
            FUZZ_CHECK(value->is_number(), declared.name);
            break;
        case ArgumentType::Boolean:
            FUZZ_CHECK(value->is_boolean(), declared.name);
            break;
        case ArgumentType::Object:
            FUZZ_CHECK(value->is_object(), declared.name);
            break;
        case ArgumentType::Array:
            FUZZ_CHECK(value->is_array(), declared.name);
            break;
        case ArgumentType::Any:
            break;
        }
    }
}

// A caller let in: the client grants its operations and its own commands
// only in `main`, on its own assets and on loopback http pages, and the full
// URL parser, where it reads the page URL, agrees on scheme and host.
void check_granted_caller(const Caller& caller, const std::string& what) {
    FUZZ_CHECK(caller.window_label == "main", what);
    FUZZ_CHECK(!caller.page_url.empty(), what);

    const std::string scheme = url_scheme(caller.page_url);
    const auto parsed = platform::url::Url::parse(caller.page_url);
    if (scheme == "asset") {
        FUZZ_CHECK(!parsed || parsed->scheme() == "asset", what);
        return;
    }
    const auto origin = url_origin(caller.page_url);
    FUZZ_CHECK(origin && origin->scheme == "http", what);
    FUZZ_CHECK(origin->host == "127.0.0.1" || origin->host == "localhost", what);
    if (parsed) {
        FUZZ_CHECK(parsed->scheme() == "http", what + " parsed as " + parsed->href());
        FUZZ_CHECK(parsed->hostname() == origin->host, what + " parsed as " + parsed->href());
    }
}

void check_granted(const PagePermissionTable& table, const OperationInfo& operation, const Caller& caller) {
    const std::string what =
        std::string(operation.name) + " for " + caller.window_label + " at " + caller.page_url;
    FUZZ_CHECK(table.allowed.contains(std::string(operation.name)), what);
    FUZZ_CHECK(operation.operation != Operation::NotSupported, what);
    check_granted_caller(caller, what);
}

void check_opener_scope(const nlohmann::json& args) {
    const auto& url = args.at("url").get_ref<const std::string&>();
    FUZZ_CHECK(url.starts_with("mailto:") || url.starts_with("tel:") || url.starts_with("http://") ||
                   url.starts_with("https://"),
               url);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const PagePermissionTable table = quarn::page_permission_table();
    static const CommandTable commands = client_commands();
    const Input input = split(std::string_view(reinterpret_cast<const char*>(data), size));

    auto call = decode_bridge_call(input.message);
    FUZZ_CHECK(call.has_value() == is_well_formed_call(input.message),
               std::string(call ? "accepted" : call.error()) + ": " + std::string(input.message));
    if (!call) {
        check_refusal(call.error());
        return 0;
    }
    FUZZ_CHECK(!call->name.empty() && call->args.is_object(), call->name);

    const std::string judged = judged_page_url(input.reported, input.committed);
    if (!judged.empty()) {
        FUZZ_CHECK(judged == input.reported, judged);
        FUZZ_CHECK(url_origin(input.reported) == url_origin(input.committed),
                   judged + " / " + input.committed);
    }

    const Caller caller{input.window, "", judged};
    const Route route = route_call(*call, caller, {commands, table, "asset"});
    switch (route.kind) {
    case Route::Kind::Refused:
        FUZZ_CHECK(!route.command && !route.operation, route.refusal);
        check_refusal(route.refusal);
        if (!commands.contains(call->name) && !find_operation(call->name))
            FUZZ_CHECK(route.refusal == "Command " + call->name + " not found", route.refusal);
        break;
    case Route::Kind::OwnCommand: {
        const auto own = commands.find(call->name);
        FUZZ_CHECK(own != commands.end() && route.command == &own->second && !route.operation, call->name);
        check_granted_caller(caller, call->name + " for " + caller.window_label + " at " + caller.page_url);
        check_accepted_arguments(route.command->arguments, call->args);
        (void)route.command->handler(call->args, {caller.window_label, caller.page_url, {}});
        break;
    }
    case Route::Kind::Operation:
        FUZZ_CHECK(route.operation && route.operation == find_operation(call->name) && !route.command,
                   call->name);
        FUZZ_CHECK(!commands.contains(call->name), call->name);
        check_granted(table, *route.operation, caller);
        check_accepted_arguments(route.operation->arguments, call->args);
        if (route.operation->scoped == ScopedArgument::OpenerUrl)
            check_opener_scope(call->args);
        break;
    }
    return 0;
}
