/*
 * Links a WebKitGTK page view to native code. PageBridge::attach installs a script message handler
 * and scripts on the view's content manager and records the view as a ViewLink in State. A page's
 * message then goes from on_script_message to State::handle_message, which decodes and routes it,
 * then refuses it, runs a command as a background task or starts an operation. The PendingReply
 * moves along that path by unique_ptr, so whoever holds it owes the answer. Signal callbacks keep
 * raw ViewLink pointers, so State::detach must disconnect them before a link is freed.
 */
#include "shell/bridge/page_bridge.h"

#include "base/gobject_ptr.h"
#include "shell/bridge/bridge_scripts.h"
#include "shell/bridge/bridge_state.h"
#include "shell/bridge/call_router.h"
#include "tasks/task_runtime.h"

#include <webkit2/webkit2.h>

#include <algorithm>

namespace platform::shell {

namespace {

// Accepts real strings only: a property holding the number 5 gives nothing rather than "5", and so
// does a missing one, which reads as undefined.
std::optional<std::string> string_property(JSCValue* object, const char* name) {
    if (!jsc_value_is_object(object))
        return std::nullopt;
    GObjectPtr<JSCValue> value = adopt_gobject(jsc_value_object_get_property(object, name));
    if (!value || !jsc_value_is_string(value.get()))
        return std::nullopt;
    GMallocPtr<char> text(jsc_value_to_string(value.get()));
    return std::string(text.get());
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
    auto* link = static_cast<ViewLink*>(data);
    // The reply is wrapped before the message is inspected, so the malformed case is answered
    // through it too. TRUE tells WebKit that the reply is taken care of, even when the answer
    // comes after this handler has returned.
    auto pending = std::make_unique<PendingReply>(reply, jsc_value_get_context(message));
    const auto href = string_property(message, "href");
    const auto text = string_property(message, "call");
    if (!href || !text) {
        pending->reject("Bridge message is malformed");
        return TRUE;
    }
    link->state->handle_message(*link, *href, *text, std::move(pending));
    return TRUE;
}

// A commit is where a new document replaces the old one. The listeners registered so far belonged
// to the old document and go with it, and the new address becomes the one that later calls are
// checked against.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    auto* link = static_cast<ViewLink*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    link->committed_uri = uri ? uri : "";
    link->listeners.clear();
}

// Runs while the view is being disposed of. Clearing the pointer first makes detach skip the calls
// that would touch the view. Detach also frees the link, so nothing may use it afterwards.
void on_view_finalized(gpointer data, GObject*) {
    auto* link = static_cast<ViewLink*>(data);
    link->view = nullptr;
    link->state->detach(link);
}

// Without a world the script runs among the page's own scripts; with one it gets separate globals.
// Either way it runs in the top frame only, before the document's own scripts. The manager takes
// its own reference, so the local one can end here.
void add_script(WebKitUserContentManager* manager, const std::string& source, const char* world) {
    const GOwnedPtr<WebKitUserScript, webkit_user_script_unref> script(
        world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr,
                                                 nullptr)
              : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
}

void run_command(const std::string& name, const Command& command, nlohmann::json args, CommandContext context,
                 std::unique_ptr<PendingReply> reply) {
    // The reply is shared between the task and the code below, which has to answer when the task
    // could not be started. Whichever of them settles it moves the inner pointer out.
    auto shared_reply = std::make_shared<std::unique_ptr<PendingReply>>(std::move(reply));
    const auto started = tasks::spawn("command", [name, handler = command.handler, args = std::move(args),
                                                  context = std::move(context), shared_reply]() {
        // Starts out as a failure so that an exception of unknown type, caught below without a
        // message, still leaves an answer to send.
        CommandAnswer answer = fail("Command " + name + " failed");
        try {
            answer = handler(args, context);
        } catch (const std::exception& error) {
            answer = fail("Command " + name + " failed: " + error.what());
        } catch (...) {
        }
        PendingReply::settle_from_any_thread(std::move(*shared_reply), std::move(answer));
    });
    if (!started)
        PendingReply::settle_from_any_thread(
            std::move(*shared_reply), fail("Command " + name + " failed: " + tasks::background_task_failed));
}

} // namespace

std::string_view shell_version() {
    return "1.0.0";
}

PageBridge::PageBridge(BridgeSettings settings) : m_state(std::make_unique<State>(std::move(settings))) {}

PageBridge::~PageBridge() {
    // Detach erases the link from this same vector, so the loop takes the last one until none is
    // left instead of iterating.
    while (!m_state->links.empty())
        m_state->detach(m_state->links.back().get());
}

Result<void> PageBridge::attach(WebKitWebView* view, std::string window_label) {
    tasks::expect_main_thread();
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    const bool shared =
        std::any_of(m_state->links.begin(), m_state->links.end(),
                    [manager](const auto& link) { return link->content_manager.get() == manager; });
    // One manager per view: its messages carry no sender, so the view must
    // be known from the manager alone.
    if (shared || !webkit_user_content_manager_register_script_message_handler_with_reply(
                      manager, kBridgeHandler, kBridgeWorld))
        return fail(Error("the page view shares its script message channel with another view"));

    // A refused view has returned by now, with no link stored and no signal connected that would
    // need undoing.
    auto link = std::make_unique<ViewLink>();
    link->state = m_state.get();
    link->view = view;
    // Held by reference because detach still disconnects from the manager after the view has gone.
    link->content_manager = retain_gobject(manager);
    link->window_label = std::move(window_label);

    add_script(manager, bridge_world_script(), kBridgeWorld);
    if (m_state->settings.links == LinkInterception::On)
        add_script(manager, link_rule_script(), kBridgeWorld);
    // The entry point is the one script added without a world, because page scripts must be able
    // to reach it. The others stay in the bridge's world.
    add_script(manager, entry_point_script(m_state->settings.global_name), nullptr);

    const std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandler;
    // The raw pointer remains valid after the link moves into the vector below: only the
    // unique_ptr moves, not the object it owns.
    link->message_signal =
        g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_script_message), link.get());
    link->load_signal = g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), link.get());
    g_object_weak_ref(G_OBJECT(view), on_view_finalized, link.get());
    m_state->links.push_back(std::move(link));
    return {};
}

void PageBridge::emit(std::string_view event, const nlohmann::json& payload) {
    tasks::expect_main_thread();
    m_state->deliver(std::nullopt, event, payload);
}

void PageBridge::emit_to(std::string_view window_label, std::string_view event,
                         const nlohmann::json& payload) {
    tasks::expect_main_thread();
    m_state->deliver(window_label, event, payload);
}

// Undoes attach. The view's signal and weak reference are released only while the view exists, and
// the weak reference is matched by the same function and data pair it was made with. Erasing comes
// last because it destroys the link.
void PageBridge::State::detach(ViewLink* link) {
    g_signal_handler_disconnect(link->content_manager.get(), link->message_signal);
    webkit_user_content_manager_unregister_script_message_handler_in_world(link->content_manager.get(),
                                                                           kBridgeHandler, kBridgeWorld);
    if (link->view) {
        g_signal_handler_disconnect(link->view, link->load_signal);
        g_object_weak_unref(G_OBJECT(link->view), on_view_finalized, link);
    }
    std::erase_if(links, [link](const auto& owned) { return owned.get() == link; });
}

void PageBridge::State::handle_message(ViewLink& link, std::string_view href, std::string_view text,
                                       std::unique_ptr<PendingReply> reply) {
    auto call = decode_bridge_call(text);
    if (!call) {
        reply->reject(call.error());
        return;
    }
    // The window label comes from the link, not from the message, so a page cannot name another
    // window as its own. The reported address is weighed against the last committed one.
    const Caller caller{link.window_label, "", judged_page_url(href, link.committed_uri)};
    const Route route =
        route_call(*call, caller, {settings.commands, settings.permissions, settings.own_asset_scheme});
    switch (route.kind) {
    case Route::Kind::Refused:
        reply->reject(route.refusal);
        return;
    case Route::Kind::OwnCommand:
        // The arguments are moved because the command outlives this call, and the handler is
        // copied into the task for the same reason. An operation below borrows its arguments
        // instead.
        run_command(call->name, *route.command, std::move(call->args),
                    {caller.window_label, caller.page_url, link.dialog_parent()}, std::move(reply));
        return;
    case Route::Kind::Operation:
        run_operation(*this, link, *route.operation, call->args, std::move(reply));
        return;
    }
}

} // namespace platform::shell
