/*
 * Checks route_call on plain data, without a page or a web view: a name, arguments, a page address
 * and a window label go in, and a Route comes out that is an own command, an operation or a
 * refusal with its text. The fixture holds the command table and the permission table that calls
 * are judged against, and its route helper fills in the rest. Where a call is wrong in two ways,
 * the message shows which check comes first: the grant is judged before the arguments.
 */
#include "manifest/page_permissions.h"
#include "shell/bridge/call_router.h"

#include <gtest/gtest.h>

using namespace platform::shell;

namespace {

struct Router : testing::Test {
    CommandTable commands = {{"save_export_archive",
                              {quarn::page_grants(),
                               {{"url", ArgumentType::String}, {"fileName", ArgumentType::String}},
                               [](const nlohmann::json&, const CommandContext&) -> CommandAnswer {
                                   return nlohmann::json(nullptr);
                               }}}};
    PagePermissionTable table = quarn::page_permission_table();

    Route route(const std::string& name, nlohmann::json args, const std::string& url,
                const std::string& window = "main") {
        return route_call({name, std::move(args)}, {window, "", url}, {commands, table, "asset"});
    }
};

constexpr const char* kLoopback = "http://127.0.0.1:4000/";

} // namespace

TEST_F(Router, OwnCommandsRunOnlyForThePagesTheTableGrants) {
    const nlohmann::json args = {{"url", "http://127.0.0.1:4000/export/1"}, {"fileName", "a.zip"}};
    struct Case {
        std::string url;
        std::string window;
        bool allowed;
    };
    for (const Case& c :
         {Case{kLoopback, "main", true}, Case{"http://localhost:9/x", "main", true},
          Case{"asset://localhost/index.html", "main", true}, Case{kLoopback, "other", false},
          Case{"https://example.com/", "main", false}, Case{"https://127.0.0.1:4000/", "main", false},
          Case{"http://127.0.0.2:4000/", "main", false}, Case{"", "main", false}}) {
        const auto r = route("save_export_archive", args, c.url, c.window);
        if (c.allowed) {
            EXPECT_EQ(r.kind, Route::Kind::OwnCommand) << c.url << " " << c.window << ": " << r.refusal;
        } else {
            EXPECT_EQ(r.kind, Route::Kind::Refused) << c.url << " " << c.window;
            EXPECT_EQ(r.refusal, "Command save_export_archive not allowed by ACL")
                << c.url << " " << c.window;
        }
    }
    // The page is granted here, so the arguments are looked at next; url is present and the
    // message names fileName.
    const auto missing = route("save_export_archive", {{"url", "x"}}, kLoopback);
    EXPECT_EQ(missing.kind, Route::Kind::Refused);
    EXPECT_EQ(missing.refusal, "Command save_export_archive: missing argument `fileName`");
}

TEST_F(Router, RefusesUnknownUngrantedUnsupportedAndMistypedCallsWithTheirMessages) {
    // Names have to match in full: save_export_archiv is one letter short of a registered command
    // and is not found. window.set_title is a known name without a grant, so it gets the other
    // text.
    const std::tuple<std::string, nlohmann::json, std::string, std::string> cases[] = {
        {"no.such", {}, kLoopback, "Command no.such not found"},
        {"save_export_archiv", {}, kLoopback, "Command save_export_archiv not found"},
        {"window.set_title", {{"title", "x"}}, kLoopback, "Command window.set_title not allowed by ACL"},
        {"process.spawn", {}, kLoopback, "Command process.spawn not allowed by ACL"},
        {"app.version", {}, "https://127.0.0.1:4000/", "Command app.version not allowed by ACL"},
        // Refused by the table before its arguments are looked at.
        {"event.listen", {{"event", 5}}, "http://example.com/", "Command event.listen not allowed by ACL"},
        {"event.listen",
         {{"event", 5}, {"handler", 1}},
         kLoopback,
         "Command event.listen: argument `event` must be a string"},
        {"menu.new", {}, kLoopback, "Command menu.new is not supported on this platform"},
        {"opener.open_url", {}, kLoopback, "Command opener.open_url: missing argument `url`"},
    };
    for (const auto& [name, args, url, message] : cases) {
        const auto r = route(name, args, url);
        EXPECT_EQ(r.kind, Route::Kind::Refused) << name;
        EXPECT_EQ(r.refusal, message);
    }
    EXPECT_EQ(route("app.version", {}, kLoopback).kind, Route::Kind::Operation);
}

TEST_F(Router, TheOpenerOpensOnlyUrlsInItsScope) {
    for (const char* url :
         {"mailto:someone@example.com", "tel:+4912345", "http://example.com/", "https://x.y/z"})
        EXPECT_EQ(route("opener.open_url", {{"url", url}}, kLoopback).kind, Route::Kind::Operation) << url;
    // Near misses fail along with foreign schemes. Capitals in HTTPS or a space in front are
    // enough, so the address is matched as given, without trimming or folding case.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "HTTPS://x.y/",
                            " https://x.y/", ""}) {
        const auto r = route("opener.open_url", {{"url", url}}, kLoopback);
        EXPECT_EQ(r.kind, Route::Kind::Refused) << url;
        EXPECT_EQ(r.refusal, std::string("Not allowed to open url ") + url);
    }
    // With its scopes gone the opener refuses even a mailto address, so an empty scope permits
    // nothing. The fixture is built anew for each test, so the change does not spread.
    table.scopes.clear();
    EXPECT_EQ(route("opener.open_url", {{"url", "mailto:a@b"}}, kLoopback).refusal,
              "Not allowed to open url mailto:a@b");
}
