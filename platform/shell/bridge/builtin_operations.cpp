/*
 * Carries out a built-in operation that has already been chosen for a call, and delivers events to
 * listening pages. Short operations settle the reply right on the calling thread; dialogs and the
 * opener hand it to a worker, which settles it when the desktop has answered. The event operations
 * share the listener tables of the attached views: listen and unlisten change the caller's own
 * table, and emit walks the tables of the views it addresses. Arguments are expected to have
 * passed the catalogue's schema, because required ones are read without a check.
 */
#include "shell/bridge/bridge_scripts.h"
#include "shell/bridge/bridge_state.h"
#include "shell/bridge/native_facilities.h"
#include "shell/bridge/operation_catalogue.h"
#include "tasks/task_runtime.h"

#include <algorithm>
#include <cctype>

namespace platform::shell {

namespace {

namespace facilities = bridge_facilities;

// Accepts `download/progress:1`, refuses the empty name and `a b`. The lambda takes an unsigned
// char because `std::isalnum` is undefined for negative values, which bytes above 127 can be as
// plain char.
bool is_valid_event_name(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
    });
}

// A missing key and a value of another type both give the fallback, so optional arguments need no
// separate check.
std::string text_or(const nlohmann::json& args, const char* key, std::string fallback = {}) {
    const auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// True only for a JSON `true`; absent, null or a number such as 1 counts as false.
bool flag(const nlohmann::json& args, const char* key) {
    const auto it = args.find(key);
    return it != args.end() && it->is_boolean() && it->get<bool>();
}

// Runs `work` on a worker of its own and answers the page from there, so
// that a dialog or a slow desktop service never blocks the main thread.
void answer_from_worker(std::unique_ptr<PendingReply> reply, std::function<CommandAnswer()> work) {
    // The reply is move-only but must be reachable from two places: the worker's closure and the
    // failure branch below. The shared holder allows that; moved straight into the closure, the
    // reply would be out of reach if no worker started.
    auto shared_reply = std::make_shared<std::unique_ptr<PendingReply>>(std::move(reply));
    const auto started = tasks::spawn("bridge-operation", [shared_reply, work = std::move(work)] {
        PendingReply::settle_from_any_thread(std::move(*shared_reply), work());
    });
    // Without a worker the closure never ran, so the holder still has the reply and the page gets
    // a rejection instead of a promise that stays open.
    if (!started)
        PendingReply::settle_from_any_thread(std::move(*shared_reply),
                                             fail(std::string(tasks::background_task_failed)));
}

// An operation without a result resolves the page's promise with null.
CommandAnswer null_or_error(const Result<void>& done) {
    if (!done)
        return fail(done.error().message());
    return nlohmann::json(nullptr);
}

// Every argument is copied into the worker's closure here, since `args` and `parent` are
// references that may be gone by the time the dialog closes.
void run_dialog(const OperationInfo& operation, const nlohmann::json& args, const DialogParent& parent,
                std::unique_ptr<PendingReply> reply) {
    switch (operation.operation) {
    case Operation::DialogMessage:
        answer_from_worker(std::move(reply),
                           [title = text_or(args, "title"), message = text_or(args, "message"), parent] {
                               return null_or_error(facilities::show_message(title, message, parent));
                           });
        return;
    case Operation::DialogSave:
        answer_from_worker(std::move(reply),
                           [name = text_or(args, "defaultPath"), parent]() -> CommandAnswer {
                               auto chosen = facilities::choose_save_path(name, parent);
                               if (!chosen)
                                   return fail(chosen.error().message());
                               // Two layers: the result says whether the dialog worked, the
                               // optional inside it whether a path was chosen. Cancelling is
                               // therefore no error and resolves with null.
                               return *chosen ? nlohmann::json(**chosen) : nlohmann::json(nullptr);
                           });
        return;
    // Stands for `DialogOpen`, the one remaining operation that `run_operation` sends here.
    default: {
        const auto kind = flag(args, "directory") ? PickKind::Directory : PickKind::File;
        const auto count = flag(args, "multiple") ? PickCount::Many : PickCount::One;
        answer_from_worker(
            std::move(reply), [title = text_or(args, "title"), kind, count, parent]() -> CommandAnswer {
                auto chosen = facilities::choose_open_paths(title, kind, count, parent);
                if (!chosen)
                    return fail(chosen.error().message());
                if (!*chosen)
                    return nlohmann::json(nullptr);
                // The shape of the answer follows the request, not the number of files: with
                // `multiple`, one chosen file still gives `["/a/b.txt"]`, without it the bare
                // string `"/a/b.txt"`.
                if (count == PickCount::Many)
                    return nlohmann::json(**chosen);
                // `front()` on an empty vector is undefined, so an empty choice is answered like a
                // cancelled one.
                return (*chosen)->empty() ? nlohmann::json(nullptr) : nlohmann::json((*chosen)->front());
            });
        return;
    }
    }
}

} // namespace

void run_operation(PageBridge::State& state, ViewLink& link, const OperationInfo& operation,
                   const nlohmann::json& args, std::unique_ptr<PendingReply> reply) {
    const auto& app = state.settings.application;
    switch (operation.operation) {
    case Operation::AppName:
        return reply->resolve(app.name);
    case Operation::AppVersion:
        return reply->resolve(app.version);
    case Operation::AppIdentifier:
        return reply->resolve(app.identifier);
    case Operation::AppShellVersion:
        return reply->resolve(shell_version());
    case Operation::EventListen:
    case Operation::EventUnlisten:
    case Operation::EventEmit:
    case Operation::EventEmitTo: {
        // `at` throws on a missing key and `get` on a wrong type; the schema check in `route_call`
        // has to come first.
        const auto event = args.at("event").get<std::string>();
        if (!is_valid_event_name(event))
            return reply->reject("Command " + std::string(operation.name) +
                                 ": argument `event` may only hold letters, digits, '-', '/', ':' and '_'");
        if (operation.operation == Operation::EventListen) {
            // The counter belongs to the bridge's state, not to the view, so an id is not reused
            // between views. Registering the same handler twice gives two ids and two deliveries
            // per event.
            const auto id = state.next_listener++;
            link.listeners[id] = {event, args.at("handler").get<std::int64_t>()};
            return reply->resolve(id);
        }
        if (operation.operation == Operation::EventUnlisten) {
            const auto it = link.listeners.find(args.at("id").get<std::int64_t>());
            // The id must be in this view's own table and registered for the named event. Anything
            // else removes nothing and still resolves with null, so unlistening twice does no
            // harm.
            if (it != link.listeners.end() && it->second.event == event)
                link.listeners.erase(it);
            return reply->resolve(nullptr);
        }
        const auto payload = args.value("payload", nlohmann::json(nullptr));
        // A plain emit reaches the listeners of every view, the sender's included. For `emit_to`
        // the label is a temporary string that lives until `deliver` returns, long enough for the
        // view taken of it.
        if (operation.operation == Operation::EventEmit)
            state.deliver(std::nullopt, event, payload);
        else
            state.deliver(args.at("target").get<std::string>(), event, payload);
        return reply->resolve(nullptr);
    }
    case Operation::DialogMessage:
    case Operation::DialogOpen:
    case Operation::DialogSave:
        // The parent window is looked up here, on the main thread, before the worker takes over.
        return run_dialog(operation, args, link.dialog_parent(), std::move(reply));
    case Operation::OpenerOpenUrl:
        return answer_from_worker(std::move(reply), [url = args.at("url").get<std::string>()] {
            return null_or_error(facilities::open_url(url));
        });
    case Operation::OpenerRevealItem:
        return answer_from_worker(std::move(reply), [path = args.at("path").get<std::string>()] {
            return null_or_error(facilities::reveal_item(path));
        });
    case Operation::NotSupported:
        break;
    }
    reply->reject("Command " + std::string(operation.name) + " is not supported on this platform");
}

void PageBridge::State::deliver(std::optional<std::string_view> only_label, std::string_view event,
                                const nlohmann::json& payload) {
    for (const auto& link : links) {
        // A label may match several views, and each of them is served.
        if (!link->view || (only_label && link->window_label != *only_label))
            continue;
        for (const auto& [id, listener] : link->listeners) {
            if (listener.event != event)
                continue;
            // `handler` is the page's number for its callback, `id` the one returned by
            // `event.listen`. A listener with handler 3 and id 12 is sent
            // `{"handler":3,"id":12,...}`, and the page looks up callback 3.
            const nlohmann::json delivery = {
                {"handler", listener.handler}, {"id", id}, {"event", listener.event}, {"payload", payload}};
            GVariantDict arguments;
            g_variant_dict_init(&arguments, nullptr);
            // The key must be `text`, the name the delivery script uses. The variant copies the
            // string, so the temporary may end with this statement.
            g_variant_dict_insert(&arguments, "text", "s", to_json_text(delivery).c_str());
            const auto body = event_delivery_body();
            // Runs in the bridge world, yet the event reaches the page because both worlds share
            // one document. No callback is passed: delivery is not waited for, and a failure is
            // not reported to the emitter.
            webkit_web_view_call_async_javascript_function(
                link->view, body.data(), static_cast<gssize>(body.size()), g_variant_dict_end(&arguments),
                kBridgeWorld, nullptr, nullptr, nullptr, nullptr);
        }
    }
}

} // namespace platform::shell
