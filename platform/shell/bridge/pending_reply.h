#pragma once

#include "base/gobject_ptr.h"
#include "shell/bridge/command_table.h"

#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string_view>

namespace platform::shell {

// The answer a page is waiting for. It settles exactly once: with a value,
// with a rejection, or, if it is dropped unanswered, with a rejection saying
// so, so that no promise of the page is left hanging. Settling happens on
// the main thread; `settle_from_any_thread` takes it there.
class PendingReply {
  public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context);
    ~PendingReply();
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void resolve(const nlohmann::json& value);
    void reject(std::string_view message);
    void settle(const CommandAnswer& answer);

    static void settle_from_any_thread(std::unique_ptr<PendingReply> reply, CommandAnswer answer);

  private:
    using ReplyPtr = GOwnedPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref>;
    PendingReply(ReplyPtr reply, GObjectPtr<JSCContext> context);
    // Main thread, once the page has its answer.
    void release();

    ReplyPtr m_reply;
    GObjectPtr<JSCContext> m_context;
};

// JSON text for the page: invalid UTF-8 in strings is replaced, not fatal.
std::string to_json_text(const nlohmann::json& value);

} // namespace platform::shell
