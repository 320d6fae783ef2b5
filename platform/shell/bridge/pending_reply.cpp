/*
 * Carries one answer from native code back to the waiting page script. A non-null m_reply means
 * the answer is still owed: resolve and reject send it and then release the references, which
 * turns later attempts, and the destructor, into no-ops. Other threads hand the object to the main
 * thread first.
 */
#include "shell/bridge/pending_reply.h"

#include "tasks/task_runtime.h"

namespace platform::shell {

namespace {

constexpr const char* dropped_unanswered = "The call was dropped before it was answered";

} // namespace

std::string to_json_text(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The script message callback only lends these objects, so references are taken that last until
// the answer.
PendingReply::PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : m_reply(webkit_script_message_reply_ref(reply)), m_context(retain_gobject(context)) {}

PendingReply::PendingReply(ReplyPtr reply, GObjectPtr<JSCContext> context)
    : m_reply(std::move(reply)), m_context(std::move(context)) {}

PendingReply::~PendingReply() {
    if (!m_reply)
        return;
    if (tasks::on_main_thread()) {
        reject(dropped_unanswered);
        return;
    }
    // WebKit objects are only touched on the main thread: the references go
    // there, to be answered and released.
    std::shared_ptr<PendingReply> orphan(new PendingReply(std::move(m_reply), std::move(m_context)));
    tasks::post_to_main([orphan] { orphan->reject(dropped_unanswered); });
}

void PendingReply::resolve(const nlohmann::json& value) {
    if (!m_reply)
        return;
    // The page receives JSON text as a string, so the number 1 arrives as "1" and has to be parsed
    // there.
    const std::string text = to_json_text(value);
    GObjectPtr<JSCValue> answer = adopt_gobject(jsc_value_new_string(m_context.get(), text.c_str()));
    webkit_script_message_reply_return_value(m_reply.get(), answer.get());
    release();
}

void PendingReply::reject(std::string_view message) {
    if (!m_reply)
        return;
    webkit_script_message_reply_return_error_message(m_reply.get(), std::string(message).c_str());
    release();
}

void PendingReply::release() {
    m_reply.reset();
    m_context.reset();
}

void PendingReply::settle(const CommandAnswer& answer) {
    if (answer)
        resolve(answer.value());
    else
        reject(answer.error());
}

void PendingReply::settle_from_any_thread(std::unique_ptr<PendingReply> reply, CommandAnswer answer) {
    auto shared = std::make_shared<std::unique_ptr<PendingReply>>(std::move(reply));
    auto result = std::make_shared<CommandAnswer>(std::move(answer));
    tasks::post_to_main([shared, result] {
        (*shared)->settle(*result);
        // Destroys the reply here on the main thread, even if a copy of the closure lives longer.
        shared->reset();
    });
}

} // namespace platform::shell
