#include "shell/bridge/native_facilities.h"

#include "base/gobject_ptr.h"
#include "base/utf8.h"
#include "shell/dialogs.h"
#include "shell/opener.h"
#include "tasks/task_runtime.h"

#include <gtk/gtk.h>

#include <future>
#include <memory>

namespace platform::shell::bridge_facilities {

namespace {

std::string path_text(const std::filesystem::path& path) {
    return decode_utf8_lossy(path.native());
}

using OpenAnswer = Result<std::optional<std::vector<std::string>>>;

void show_open_dialog(const std::string& title, PickKind kind, PickCount count,
                      std::shared_ptr<std::promise<OpenAnswer>> promise) {
    if (!gdk_display_get_default()) {
        promise->set_value(fail(Error("no display to show the open dialog on")));
        return;
    }
    const auto action =
        kind == PickKind::Directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(),
                                                                nullptr, action, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), count == PickCount::Many);
    using HeldPromise = std::shared_ptr<std::promise<OpenAnswer>>;
    // The handler's data is released by the signal connection when the
    // chooser goes, never inside the handler itself.
    g_signal_connect_data(
        chooser, "response", G_CALLBACK(+[](GtkNativeDialog* self, gint response, gpointer data) {
            g_signal_handlers_disconnect_matched(self, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, data);
            auto& answer = *static_cast<HeldPromise*>(data);
            // Everything but ACCEPT (Escape, closing) is a cancellation.
            OpenAnswer result = std::optional<std::vector<std::string>>();
            if (response == GTK_RESPONSE_ACCEPT) {
                std::vector<std::string> paths;
                GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(self));
                for (GSList* it = files; it; it = it->next) {
                    GMallocPtr<char> path(g_file_get_path(G_FILE(it->data)));
                    if (path)
                        paths.push_back(path_text(path.get()));
                }
                g_slist_free_full(files, g_object_unref);
                result = std::optional<std::vector<std::string>>(std::move(paths));
            }
            answer->set_value(std::move(result));
            gtk_native_dialog_destroy(self);
            g_object_unref(self);
        }),
        new HeldPromise(std::move(promise)),
        [](gpointer data, GClosure*) { delete static_cast<HeldPromise*>(data); }, G_CONNECT_DEFAULT);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

} // namespace

Result<void> open_url(const std::string& url) {
    return shell::open_url(url);
}

Result<void> reveal_item(const std::string& path) {
    return shell::reveal_item(path);
}

Result<void> show_message(const std::string& title, const std::string& message) {
    shell::show_message(title, message);
    return {};
}

Result<std::optional<std::string>> choose_save_path(const std::string& proposed_name) {
    auto chosen = shell::choose_save_path(proposed_name);
    if (!chosen)
        return fail(chosen.error());
    if (!*chosen)
        return std::optional<std::string>();
    return std::optional<std::string>(path_text(**chosen));
}

Result<std::optional<std::vector<std::string>>> choose_open_paths(const std::string& title, PickKind kind,
                                                                  PickCount count) {
    auto promise = std::make_shared<std::promise<OpenAnswer>>();
    auto future = promise->get_future();
    tasks::post_to_main([title, kind, count, promise] { show_open_dialog(title, kind, count, promise); });
    return future.get();
}

} // namespace platform::shell::bridge_facilities
