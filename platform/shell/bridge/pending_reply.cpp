#include "shell/bridge/pending_reply.h"

#include "base/gobject_ptr.h"
#include "tasks/task_runtime.h"

namespace platform::shell {

std::string to_json_text(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

PendingReply::PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : m_reply(webkit_script_message_reply_ref(reply)), m_context(JSC_CONTEXT(g_object_ref(context))) {}

PendingReply::~PendingReply() {
    if (m_reply) {
        if (tasks::on_main_thread()) {
            reject("The call was dropped before it was answered");
        } else {
            // WebKit objects are only touched on the main thread.
            auto* reply = m_reply;
            auto* context = m_context;
            tasks::post_to_main([reply, context] {
                PendingReply orphan(reply, context);
                webkit_script_message_reply_unref(reply);
                g_object_unref(context);
            });
            return;
        }
    }
    g_object_unref(m_context);
}

void PendingReply::resolve(const nlohmann::json& value) {
    if (!m_reply)
        return;
    const std::string text = to_json_text(value);
    GObjectPtr<JSCValue> answer = adopt_gobject(jsc_value_new_string(m_context, text.c_str()));
    webkit_script_message_reply_return_value(m_reply, answer.get());
    webkit_script_message_reply_unref(m_reply);
    m_reply = nullptr;
}

void PendingReply::reject(std::string_view message) {
    if (!m_reply)
        return;
    webkit_script_message_reply_return_error_message(m_reply, std::string(message).c_str());
    webkit_script_message_reply_unref(m_reply);
    m_reply = nullptr;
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
        shared->reset();
    });
}

} // namespace platform::shell
