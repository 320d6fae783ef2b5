/*
 * Runs pages in live web views against a PageBridge and checks what their script gets back. A test
 * serves HTML, opens a window under a label and loads an address; invoke then makes a call from
 * the page and waits for its promise to settle. Whether a call is granted depends on the window's
 * label and on the page's address, so tests change these while the command stays the same. A test
 * with commands of its own has to call make_bridge before its first open_window, which otherwise
 * makes a default bridge itself.
 */
#include "page_fixture.h"

#include "desktop_driver.h"
#include "manifest/page_permissions.h"
#include "x11_probe.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace bridge_test;
using platform::shell::ArgumentType;
using platform::shell::CommandAnswer;
using platform::shell::CommandContext;

namespace {

constexpr const char* kPlainPage = "<!doctype html><title>page</title><p>page</p>";

// A command of the application's own, as the client registers its export
// command: named arguments in, a JSON value out, on a worker thread.
platform::shell::CommandTable export_command(std::atomic<int>& calls) {
    // The counter tells whether a call got as far as the command, which the answer to a refused
    // call could not prove. It is captured by reference, so the caller's counter has to outlive
    // the calls.
    return {{"save_export_archive",
             {quarn::page_grants(),
              {{"url", ArgumentType::String}, {"fileName", ArgumentType::String}},
              [&calls](const nlohmann::json& args, const CommandContext&) -> CommandAnswer {
                  ++calls;
                  return nlohmann::json("/saved/" + args["fileName"].get<std::string>());
              }}}};
}

// A wrong host, a wrong window and an ungranted command all get this same text, so a comparison
// with it cannot tell these causes apart.
std::string acl(const std::string& name) {
    return "Command " + name + " not allowed by ACL";
}

} // namespace

class BridgePage : public PageFixture {};

TEST_F(BridgePage, ALoopbackPageInMainMayReadAndListenButNotChangeTheWindowOrRunPrograms) {
    serve("/", kPlainPage);
    auto* view = open_window("main");
    // Both spellings reach the same listener, but the page's address differs as text, so each has
    // to be granted in its own right.
    for (const auto& url : {loopback_url("/"), localhost_url("/")}) {
        SCOPED_TRACE(url);
        load(view, url);
        auto version = invoke(view, "app.version");
        ASSERT_TRUE(version.ok) << version.error;
        EXPECT_EQ(version.value, "0.1.3");
        EXPECT_EQ(invoke(view, "app.name").value, "Quarn");
        EXPECT_EQ(invoke(view, "app.identifier").value, "app.quarn.client");

        // A function cannot be carried in the JSON that the invoke helper builds, so this call is
        // written out as script. The promise resolves with the listener's id.
        const auto listening = evaluate(view, "return window.__quarnBridge.invoke('event.listen',"
                                              " {event: 'ready', handler: () => {}});");
        EXPECT_TRUE(listening.is_number_integer()) << listening.dump();

        // Each of these names draws the ACL refusal and not the "not found" text, and the
        // arguments are plausible, so it is the missing grant that stops them.
        for (const auto& [name, args] : std::vector<std::pair<std::string, nlohmann::json>>{
                 {"window.set_title", {{"title", "x"}}},
                 {"window.set_size", {{"width", 10}, {"height", 10}}},
                 {"window.close", nullptr},
                 {"process.spawn", {{"program", "/bin/true"}}},
                 {"fs.read_file", {{"path", "/etc/passwd"}}},
                 {"webview.navigate", {{"url", "http://example.com/"}}}}) {
            const auto refused = invoke(view, name, args);
            EXPECT_FALSE(refused.ok) << name;
            EXPECT_EQ(refused.error, acl(name));
        }
    }
}

TEST_F(BridgePage, OtherHostsOtherWindowsAndCrossOriginFramesGetNoOperationAndNoOwnCommand) {
    std::atomic<int> exports = 0;
    make_bridge(export_command(exports));
    serve("/", kPlainPage);
    // One valid argument object serves every export call here, so the refusals and the success at
    // the end differ only in who is calling.
    const nlohmann::json export_args = {{"url", loopback_url("/export/1")}, {"fileName", "a.zip"}};

    auto* main_view = open_window("main");
    load(main_view, other_host_url("/"));
    EXPECT_EQ(invoke(main_view, "app.version").error, acl("app.version"));
    EXPECT_EQ(invoke(main_view, "opener.open_url", {{"url", "mailto:a@example.com"}}).error,
              acl("opener.open_url"));
    EXPECT_EQ(invoke(main_view, "save_export_archive", export_args).error, acl("save_export_archive"));

    // This page has a granted address but sits in a window with another label, and that alone
    // loses it the grant.
    auto* other_view = open_window("settings");
    load(other_view, loopback_url("/"));
    EXPECT_EQ(invoke(other_view, "app.version").error, acl("app.version"));
    EXPECT_EQ(invoke(other_view, "save_export_archive", export_args).error, acl("save_export_archive"));
    // Still zero after both attempts, so the refusals came before the command ran and not after
    // it.
    EXPECT_EQ(exports, 0);

    // A frame of another origin inside a granted page: no entry point, and
    // no way to reach the top document's events either.
    serve("/frame", R"(<!doctype html><script>
        const report = {entry: typeof window.__quarnBridge};
        try {
          report.taken = !top.document.dispatchEvent(new CustomEvent('__shell-bridge-call',
              {detail: '1:{"name":"app.version"}', cancelable: true}));
        } catch (e) { report.taken = 'blocked: ' + e.name; }
        report.ownTaken = !document.dispatchEvent(new CustomEvent('__shell-bridge-call',
            {detail: '1:{"name":"app.version"}', cancelable: true}));
        parent.postMessage(JSON.stringify(report), '*');
        </script>)");
    // A parent cannot read the variables of a frame from another origin, so the frame posts its
    // report as text and the parent stores it. frameReport starts as null, which is the value the
    // wait below looks for.
    serve("/with-frame", "<!doctype html><script>window.frameReport = null;"
                         "addEventListener('message', e => { window.frameReport = JSON.parse(e.data); });"
                         "</script><iframe src='" +
                             other_host_url("/frame") + "'></iframe>");
    load(main_view, loopback_url("/with-frame"));
    ASSERT_TRUE(pump_until([&] { return !evaluate(main_view, "return window.frameReport;").is_null(); }));
    const auto report = evaluate(main_view, "return window.frameReport;");
    // dispatchEvent returns false when a listener cancels the event, so ownTaken would be true had
    // something in the frame's document accepted the call. Access to top.document throws before an
    // event can be sent there.
    EXPECT_EQ(report["entry"], "undefined");
    EXPECT_EQ(report["taken"], "blocked: SecurityError");
    EXPECT_EQ(report["ownTaken"], false);
    EXPECT_TRUE(invoke(main_view, "app.version").ok);
    const auto saved = invoke(main_view, "save_export_archive", export_args);
    EXPECT_TRUE(saved.ok) << saved.error;
    EXPECT_EQ(saved.value, "/saved/a.zip");
    EXPECT_EQ(exports, 1);
}

TEST_F(BridgePage, TheOpenerOpensUrlsInItsScopeAndRefusesOthers) {
    serve("/", kPlainPage);
    auto* view = open_window("main");
    load(view, loopback_url("/"));
    const auto mail = invoke(view, "opener.open_url", {{"url", "mailto:someone@example.com"}});
    EXPECT_TRUE(mail.ok) << mail.error;
    // The file behind opened_urls may be written after the promise has resolved, so the line has
    // to be waited for.
    ASSERT_TRUE(pump_until([&] { return opened_urls() == "mailto:someone@example.com\n"; })) << opened_urls();

    const auto file = invoke(view, "opener.open_url", {{"url", "file:///etc/passwd"}});
    EXPECT_EQ(file.error, "Not allowed to open url file:///etc/passwd");
    EXPECT_EQ(opened_urls(), "mailto:someone@example.com\n");
}

TEST_F(BridgePage, BadCallsAreRefusedAndEveryPromiseSettles) {
    serve("/", kPlainPage);
    auto* view = open_window("main");
    load(view, loopback_url("/"));

    EXPECT_EQ(invoke(view, "no.such.command").error, "Command no.such.command not found");
    EXPECT_EQ(invoke(view, "event.emit", {{"event", 42}}).error,
              "Command event.emit: argument `event` must be a string");
    EXPECT_EQ(invoke(view, "opener.open_url").error, "Command opener.open_url: missing argument `url`");
    // The space and the exclamation mark are outside the allowed set. The handler is given so that
    // the name is the one thing at fault.
    EXPECT_EQ(invoke(view, "event.listen", {{"event", "bad name!"}, {"handler", 1}}).error,
              "Command event.listen: argument `event` may only hold letters, digits, '-', '/', ':' and '_'");
    // A NUL would cut the text short on the native side, and the refusal too.
    EXPECT_EQ(invoke(view, std::string("app.\0version", 12)).error, "Bridge message names no command");
    // The length 14 covers the whole literal: 12 characters up to the last slash, the NUL and the
    // z. Without it the string would end at that slash and be an ordinary https address within the
    // opener's scope.
    EXPECT_EQ(invoke(view, "opener.open_url", {{"url", std::string("https://x.y/\0z", 14)}}).error,
              "Command opener.open_url: argument `url` holds a NUL character");

    // Calls the page's script can make that JSON cannot carry, or that are too
    // big: every promise still settles, and the page keeps working.
    const auto outcomes = evaluate(view, R"(
        const bridge = window.__quarnBridge;
        const settle = p => p.then(v => 'resolved ' + JSON.stringify(v), e => 'rejected ' + e);
        const cyclic = {}; cyclic.self = cyclic;
        return Promise.all([
          settle(bridge.invoke('app.version', 'not an object')),
          settle(bridge.invoke(42, {})),
          settle(bridge.invoke('app.version', cyclic)),
          settle(bridge.invoke('app.version', {n: 10n})),
          settle(bridge.invoke('app.version', {blob: 'x'.repeat(17 * 1024 * 1024)})),
          settle(bridge.invoke('app.version', {blob: '\u00e9'.repeat(9 * 1024 * 1024)})),
          settle(bridge.invoke('app.version', {deep: JSON.parse('['.repeat(5000) + ']'.repeat(5000))})),
        ]);)");
    // Promise.all keeps the order of its list, so the index tells which call an outcome belongs
    // to. settle turns a rejection into a string, so one refused call does not reject the whole
    // batch, while a promise that never settled would make evaluate run out of time.
    ASSERT_TRUE(outcomes.is_array()) << outcomes.dump();
    ASSERT_EQ(outcomes.size(), 7u);
    EXPECT_EQ(outcomes[0], "rejected Command app.version takes its arguments as an object");
    EXPECT_EQ(outcomes[1], "rejected Bridge message names no command");
    // Neither a cycle nor a BigInt can be written as JSON. Just the start of the text is compared
    // in these two cases.
    EXPECT_TRUE(
        outcomes[2].get<std::string>().starts_with("rejected Command app.version: arguments cannot be "
                                                   "sent as JSON"));
    EXPECT_TRUE(
        outcomes[3].get<std::string>().starts_with("rejected Command app.version: arguments cannot be "
                                                   "sent as JSON"));
    EXPECT_EQ(outcomes[4], "rejected Bridge message is larger than 16 MiB");
    // The letter é takes two bytes in UTF-8, so 9 Mi of them make 18 MiB. A limit that counted
    // characters would have let this one through.
    EXPECT_EQ(outcomes[5], "rejected Bridge message is larger than 16 MiB");
    EXPECT_EQ(outcomes[6], "rejected Bridge message nests deeper than 128 levels");
    EXPECT_TRUE(invoke(view, "app.version").ok);
}

TEST_F(BridgePage, ACommandThatThrowsRejectsWithTheExceptionsText) {
    make_bridge({{"save_export_archive",
                  {quarn::page_grants(),
                   {{"url", ArgumentType::String}},
                   [](const nlohmann::json& args, const CommandContext&) -> CommandAnswer {
                       // The url argument picks the kind of throw. The runtime_error has a text,
                       // which ends up in the rejection after a colon; the int has none, so that
                       // message stops at "failed".
                       if (args["url"] == "standard")
                           throw std::runtime_error("disk full");
                       throw 42;
                   }}}});
    serve("/", kPlainPage);
    auto* view = open_window("main");
    load(view, loopback_url("/"));
    EXPECT_EQ(invoke(view, "save_export_archive", {{"url", "standard"}}).error,
              "Command save_export_archive failed: disk full");
    EXPECT_EQ(invoke(view, "save_export_archive", {{"url", "other"}}).error,
              "Command save_export_archive failed");
}

TEST_F(BridgePage, EventsReachThePagesListeners) {
    serve("/", kPlainPage);
    auto* view = open_window("main");
    load(view, loopback_url("/"));
    // The id this resolves to comes back inside the delivered event, and unlisten needs it further
    // down.
    const auto id = evaluate(view, R"(
        window.received = [];
        return window.__quarnBridge.invoke('event.listen',
            {event: 'export/done', handler: e => window.received.push(e)});)");
    ASSERT_TRUE(id.is_number_integer()) << id.dump();

    // Five events follow and three of them suit the listener: this one, the one aimed at main and
    // the one sent by m_bridge. The event for settings has another target, and export/other has
    // another name.
    EXPECT_TRUE(invoke(view, "event.emit", {{"event", "export/done"}, {"payload", {{"n", 1}}}}).ok);
    EXPECT_TRUE(
        invoke(view, "event.emit_to", {{"target", "settings"}, {"event", "export/done"}, {"payload", 0}}).ok);
    EXPECT_TRUE(invoke(view, "event.emit", {{"event", "export/other"}, {"payload", 0}}).ok);
    EXPECT_TRUE(
        invoke(view, "event.emit_to", {{"target", "main"}, {"event", "export/done"}, {"payload", 2}}).ok);
    m_bridge->emit("export/done", "from native");

    const auto received = [&] { return evaluate(view, "return window.received;"); };
    // The wait ends with the third arrival. The payloads then show that events arrive in the order
    // they were sent and that neither unsuitable event took a place among them.
    ASSERT_TRUE(pump_until([&] { return received().size() == 3; })) << received().dump();
    EXPECT_EQ(received()[0], (nlohmann::json{{"event", "export/done"}, {"id", id}, {"payload", {{"n", 1}}}}));
    EXPECT_EQ(received()[1]["payload"], 2);
    EXPECT_EQ(received()[2]["payload"], "from native");

    EXPECT_TRUE(invoke(view, "event.unlisten", {{"event", "export/done"}, {"id", id}}).ok);
    // No listener is left for payload 3. Had it been kept for later, received()[3] would hold 3
    // and not 4.
    EXPECT_TRUE(invoke(view, "event.emit", {{"event", "export/done"}, {"payload", 3}}).ok);
    // A page that listens again is told about what comes after it, not before.
    ASSERT_TRUE(evaluate(view, R"(
        return window.__quarnBridge.invoke('event.listen',
            {event: 'export/done', handler: e => window.received.push(e)});)")
                    .is_number_integer());
    m_bridge->emit("export/done", 4);
    ASSERT_TRUE(pump_until([&] { return received().size() == 4; })) << received().dump();
    EXPECT_EQ(received()[3]["payload"], 4);
}

TEST_F(BridgePage, ACallRacingANavigationIsJudgedByThePageThatMadeIt) {
    // Calls made by a page of another host after it started leaving for a
    // granted page, while the granted page is still loading: they are the
    // leaving page's calls, so the opener must refuse them.
    // Shared with the command, which may still run on a worker as the test ends.
    struct Judged {
        // Guards urls, which the command appends to while the test thread counts and later reads
        // the entries.
        std::mutex mutex;
        std::vector<std::string> urls;
    };
    const auto record = std::make_shared<Judged>();
    // A command any http page may call, to record how each call was judged.
    const platform::shell::PermissionGrant any_http_page{
        platform::shell::GrantOrigin::Remote, "http://*:*", {"*"}, {}, std::nullopt};
    // The probe stores context.page_url, the address the bridge ascribed to the caller. Since it
    // admits http pages of any host, a call wrongly ascribed to the granted page would be recorded
    // as well and fail the last check.
    make_bridge(
        {{"probe", {{any_http_page}, {}, [record](const nlohmann::json&, const CommandContext& context) {
                        std::lock_guard lock(record->mutex);
                        record->urls.push_back(context.page_url);
                        return CommandAnswer(nlohmann::json(nullptr));
                    }}}});
    serve("/leaving", kPlainPage);
    // The reply for this page is held back until release_slow_pages, so the navigation stays under
    // way while the old page's timer keeps firing.
    serve_slowly("/granted", kPlainPage);
    auto* view = open_window("main");
    load(view, other_host_url("/leaving"));

    // Each tick makes two calls: the opener's answer shows the verdict, and the probe shows which
    // address that kind of call was judged by.
    evaluate(view, R"(
        window.answers = [];
        const bridge = window.__quarnBridge;
        window.firing = setInterval(() => {
          bridge.invoke('opener.open_url', {url: 'mailto:leak@example.com'})
              .then(() => answers.push('opened'), e => answers.push(e));
          bridge.invoke('probe');
        }, 2);)");
    // The load helper would wait for the load to finish, which cannot happen while the reply is
    // held, so the navigation is started directly.
    webkit_web_view_load_uri(view, loopback_url("/granted").c_str());
    // The view already reports the new address although the old document is still running. A
    // bridge that judged calls by this address would grant the leaving page's calls.
    ASSERT_EQ(webkit_web_view_get_uri(view), loopback_url("/granted"));
    const auto judged_count = [&] {
        std::lock_guard lock(record->mutex);
        return record->urls.size();
    };
    // Calls recorded before the navigation began prove nothing about the race, so 20 more are
    // required from this point on.
    const auto before = judged_count();
    ASSERT_TRUE(pump_until([&] { return judged_count() >= before + 20; }));
    // Read before the slow page is released, because window.answers goes away with the old
    // document.
    const auto answers = evaluate(view, "return window.answers;");
    release_slow_pages();

    EXPECT_GE(answers.size(), 20u);
    for (const auto& answer : answers)
        EXPECT_EQ(answer, acl("opener.open_url"));
    std::lock_guard lock(record->mutex);
    // An empty address is accepted too; what must not turn up here is the address of the granted
    // page.
    for (const auto& url : record->urls)
        EXPECT_TRUE(url == other_host_url("/leaving") || url.empty()) << url;
    EXPECT_EQ(opened_urls(), "");
}

TEST_F(BridgePage, ALoopbackPageMayShowDialogsThatAskThePersonAndAnswerThePage) {
    serve("/", kPlainPage);
    auto* view = open_window("main");
    load(view, loopback_url("/"));
    // Read on the thread that runs GTK, since the second thread below should not touch widgets and
    // needs just the text.
    const auto main_xid = window_id(view);
    // A full path is typed into the save dialog, so the expected answer does not depend on the
    // folder the dialog starts in.
    const auto typed = (session().home() / "chosen.zip").string();
    struct Case {
        std::string call;
        std::vector<std::string> keys;
        nlohmann::json expected;
    };
    // Each call text closes the quote that the script opens before it, so the first one becomes
    // invoke('dialog.save', {defaultPath: 'export.zip'}). The keys are pressed in the order given.
    // A cancelled dialog and a confirmed message both answer null.
    const Case cases[] = {
        {"dialog.save', {defaultPath: 'export.zip'}", {"ctrl+a", "type:" + typed, "Return"}, typed},
        {"dialog.save', {defaultPath: 'export.zip'}", {"Escape"}, nullptr},
        {"dialog.message', {title: 'Bridge', message: 'Hello'}", {"Return"}, nullptr},
        {"dialog.open', {title: 'Pick'}", {"Escape"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        // The script does not return the promise, because it settles only after the dialog closes
        // and evaluate would block on it. Wrapping the outcome in an object keeps an answer of
        // null apart from no answer yet, which evaluate also reports as null.
        evaluate(view, "window.dialogAnswer = undefined; window.__quarnBridge.invoke('" + c.call +
                           ").then(v => { window.dialogAnswer = {value: v}; },"
                           " e => { window.dialogAnswer = {error: e}; });");
        // The dialog belongs to the page's window.
        std::thread person([&] {
            // Searching for the dialog and pressing keys blocks, so it happens apart from the
            // thread that pumps GTK; otherwise the dialog could neither appear nor take the keys.
            const auto dialog = wait_for_dialog(main_xid);
            ASSERT_FALSE(dialog.empty());
            EXPECT_EQ(quarn_test::X11Probe().transient_for(std::stoul(dialog)), std::stoul(main_xid));
            guard_test::press(dialog, c.keys);
        });
        const auto answer = [&] { return evaluate(view, "return window.dialogAnswer;"); };
        EXPECT_TRUE(pump_until([&] { return !answer().is_null(); }));
        // The thread uses locals of this iteration by reference, so it has to end before they go
        // out of scope.
        person.join();
        EXPECT_EQ(answer(), (nlohmann::json{{"value", c.expected}}));
        // With a limit of zero wait_for_dialog searches once and returns. Pumping until it finds
        // nothing keeps the next case from picking up the dialog that is just closing.
        pump_until([&] { return wait_for_dialog(main_xid, std::chrono::milliseconds(0)).empty(); });
    }
}
