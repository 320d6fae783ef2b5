#pragma once

#include "base/gobject_ptr.h"
#include "shell/bridge/access_policy.h"
#include "shell/bridge/page_bridge.h"
#include "shell/bridge/pending_reply.h"
#include "shell/dialog_parent.h"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::shell {

struct PageListener {
    std::string event;
    std::int64_t handler; // the page's own number for its callback
};

// One attached view. Lives until the view is finalised or the bridge goes.
struct ViewLink {
    PageBridge::State* state = nullptr;
    WebKitWebView* view = nullptr; // not owned; the link dies with the view
    GObjectPtr<WebKitUserContentManager> content_manager;
    std::string window_label;
    std::string committed_uri;
    // Listeners of the current page; a new page starts with none.
    std::map<std::int64_t, PageListener> listeners;
    gulong message_signal = 0;
    gulong load_signal = 0;

    // The view's window, for the dialogs its page asks for. Main thread.
    DialogParent dialog_parent() const { return DialogParent::of_widget(GTK_WIDGET(view)); }
};

struct PageBridge::State {
    explicit State(BridgeSettings s) : settings(std::move(s)) {}

    const BridgeSettings settings;
    std::vector<std::unique_ptr<ViewLink>> links;
    std::int64_t next_listener = 1;

    void detach(ViewLink* link);
    void handle_message(ViewLink& link, std::string_view href, std::string_view text,
                        std::unique_ptr<PendingReply> reply);
    // To the listeners of `event` in every view, or only in windows labelled `only_label`.
    void deliver(std::optional<std::string_view> only_label, std::string_view event,
                 const nlohmann::json& payload);
};

// The built-in operations, run on the main thread; a long one (a dialog, the
// opener) moves to a worker of its own and answers from there.
void run_operation(PageBridge::State& state, ViewLink& link, const struct OperationInfo& operation,
                   const nlohmann::json& args, std::unique_ptr<PendingReply> reply);

} // namespace platform::shell
