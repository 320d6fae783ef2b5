#include "shell/dialogs.h"

#include "base/gobject_ptr.h"
#include "tasks/task_runtime.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <future>
#include <memory>

namespace platform::shell {

namespace {

template <typename T> using Answer = std::function<void(T)>;

// Shows a dialog with `show` on the main thread, which calls its answer
// callback once; waits for that answer without stopping the main loop.
template <typename T> T ask_on_main(std::function<void(Answer<T>)> show) {
    if (tasks::on_main_thread()) {
        std::optional<T> answer;
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        show([&answer, loop](T value) {
            answer = std::move(value);
            g_main_loop_quit(loop);
        });
        if (!answer)
            g_main_loop_run(loop);
        g_main_loop_unref(loop);
        return std::move(*answer);
    }
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    tasks::post_to_main([show = std::move(show), promise] {
        show([promise](T value) { promise->set_value(std::move(value)); });
    });
    return future.get();
}

bool display_available() {
    return gdk_display_get_default() != nullptr;
}

void show_message_box(const std::string& title, const std::string& body, Answer<bool> done) {
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GtkDialogFlags(0), GTK_MESSAGE_INFO, GTK_BUTTONS_OK,
                                               "%s", body.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    auto* callback = new Answer<bool>(std::move(done));
    g_signal_connect_data(dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint, gpointer data) {
                              // Any response (the button, Return, Escape, closing) dismisses the box.
                              g_signal_handlers_disconnect_matched(self, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                                                   nullptr, data);
                              auto* answer = static_cast<Answer<bool>*>(data);
                              gtk_widget_destroy(GTK_WIDGET(self));
                              (*answer)(true);
                              delete answer;
                          }),
                          callback, nullptr, G_CONNECT_DEFAULT);
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
}

using SaveAnswer = Result<std::optional<std::filesystem::path>>;

void show_save_dialog(const std::string& proposed_name, Answer<SaveAnswer> done) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), proposed_name.c_str());
    auto* callback = new Answer<SaveAnswer>(std::move(done));
    g_signal_connect_data(
        chooser, "response", G_CALLBACK(+[](GtkNativeDialog* self, gint response, gpointer data) {
            g_signal_handlers_disconnect_matched(self, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, data);
            std::unique_ptr<Answer<SaveAnswer>> answer(static_cast<Answer<SaveAnswer>*>(data));
            // Escape and closing the window answer DELETE_EVENT, not CANCEL:
            // everything but ACCEPT is a cancellation.
            SaveAnswer result = std::optional<std::filesystem::path>();
            if (response == GTK_RESPONSE_ACCEPT) {
                auto file = adopt_gobject(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(self)));
                GMallocPtr<char> path(file ? g_file_get_path(file.get()) : nullptr);
                GMallocPtr<char> uri(file ? g_file_get_uri(file.get()) : nullptr);
                if (path)
                    result = std::optional<std::filesystem::path>(std::filesystem::path(path.get()));
                else
                    result =
                        fail(Error(std::string("not a local file: ") + (uri ? uri.get() : "nothing chosen")));
            }
            gtk_native_dialog_destroy(self);
            g_object_unref(self);
            (*answer)(std::move(result));
        }),
        callback, nullptr, G_CONNECT_DEFAULT);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

} // namespace

void show_message(std::string title, std::string body) {
    ask_on_main<bool>([title = std::move(title), body = std::move(body)](Answer<bool> done) {
        if (!display_available()) {
            std::fprintf(stderr, "%s: %s\n", title.c_str(), body.c_str());
            done(true);
            return;
        }
        show_message_box(title, body, std::move(done));
    });
}

Result<std::optional<std::filesystem::path>> choose_save_path(std::string proposed_name) {
    return ask_on_main<SaveAnswer>([name = std::move(proposed_name)](Answer<SaveAnswer> done) {
        if (!display_available()) {
            done(fail(Error("no display to show the save dialog on")));
            return;
        }
        show_save_dialog(name, std::move(done));
    });
}

} // namespace platform::shell
