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
        const GMainLoopPtr loop(g_main_loop_new(nullptr, FALSE));
        show([&answer, loop = loop.get()](T value) {
            answer = std::move(value);
            g_main_loop_quit(loop);
        });
        if (!answer)
            g_main_loop_run(loop.get());
        return std::move(*answer);
    }
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    tasks::post_to_main([show = std::move(show), promise] {
        show([promise](T value) { promise->set_value(std::move(value)); });
    });
    return future.get();
}

// Connects `handler` with `data` as its callback data, which the connection
// owns and deletes when it ends.
template <typename T> void connect_owning(gpointer instance, const char* signal, GCallback handler, T data) {
    g_signal_connect_data(
        instance, signal, handler, new T(std::move(data)),
        [](gpointer owned, GClosure*) { delete static_cast<T*>(owned); }, G_CONNECT_DEFAULT);
}

bool display_available() {
    return gdk_display_get_default() != nullptr;
}

// The box answers as it is destroyed: dismissed by any response (the button,
// Return, Escape, closing it), or together with its parent window.
void show_message_box(const std::string& title, const std::string& body, GtkWindow* parent,
                      Answer<bool> done) {
    const auto flags =
        parent ? GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT) : GtkDialogFlags(0);
    GtkWidget* box =
        gtk_message_dialog_new(parent, flags, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", body.c_str());
    gtk_window_set_title(GTK_WINDOW(box), title.c_str());
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    g_signal_connect(box, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    connect_owning(box, "destroy",
                   G_CALLBACK(+[](GtkWidget*, gpointer data) { (*static_cast<Answer<bool>*>(data))(true); }),
                   std::move(done));
    gtk_widget_show_all(box);
    gtk_window_present(GTK_WINDOW(box));
}

using ReadAnswer = std::function<void(GtkFileChooser* chooser, int response)>;

// One open file chooser: the reference its creation returned, and what reads
// the person's answer. The connection of the chooser's response handler owns
// it, so the chooser is released once it has answered.
struct OpenChooser {
    GObjectPtr<GtkFileChooserNative> chooser;
    ReadAnswer read_answer;
};

void on_chooser_response(GtkNativeDialog* self, gint response, gpointer data) {
    static_cast<OpenChooser*>(data)->read_answer(GTK_FILE_CHOOSER(self), response);
    gtk_native_dialog_destroy(self);
    // Ending the connection releases the OpenChooser, and the chooser with
    // it, as soon as this handler has returned.
    g_signal_handlers_disconnect_by_data(self, data);
}

// A parent window that closes first answers the chooser as closing the
// chooser itself would.
void on_parent_destroyed(GtkNativeDialog* chooser, GtkWidget*) {
    // The answer releases the chooser's own reference; this one keeps it
    // alive until the emission is over.
    const auto held = retain_gobject(chooser);
    g_signal_emit_by_name(chooser, "response", GTK_RESPONSE_DELETE_EVENT);
}

void show_chooser(GtkFileChooserNative* created, GtkWindow* parent, ReadAnswer read_answer) {
    GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(created);
    connect_owning(created, "response", G_CALLBACK(on_chooser_response),
                   OpenChooser{adopt_gobject(created), std::move(read_answer)});
    if (parent) {
        gtk_native_dialog_set_transient_for(dialog, parent);
        gtk_native_dialog_set_modal(dialog, TRUE);
        g_signal_connect_object(parent, "destroy", G_CALLBACK(on_parent_destroyed), created,
                                G_CONNECT_SWAPPED);
    }
    gtk_native_dialog_show(dialog);
}

using SaveAnswer = Result<std::optional<std::filesystem::path>>;

void show_save_dialog(const std::string& proposed_name, GtkWindow* parent, Answer<SaveAnswer> done) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), proposed_name.c_str());
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    show_chooser(chooser, parent, [done = std::move(done)](GtkFileChooser* self, int response) {
        // Escape and closing the window answer DELETE_EVENT, not CANCEL:
        // everything but ACCEPT is a cancellation.
        if (response != GTK_RESPONSE_ACCEPT)
            return done(std::optional<std::filesystem::path>());
        const auto file = adopt_gobject(gtk_file_chooser_get_file(self));
        const GMallocPtr<char> path(file ? g_file_get_path(file.get()) : nullptr);
        const GMallocPtr<char> uri(file ? g_file_get_uri(file.get()) : nullptr);
        if (!path)
            return done(
                fail(Error(std::string("not a local file: ") + (uri ? uri.get() : "nothing chosen"))));
        done(std::optional<std::filesystem::path>(std::filesystem::path(path.get())));
    });
}

using OpenAnswer = Result<std::optional<std::vector<std::filesystem::path>>>;

void show_open_dialog(const std::string& title, PickKind kind, PickCount count, GtkWindow* parent,
                      Answer<OpenAnswer> done) {
    const auto action =
        kind == PickKind::Directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(),
                                                                nullptr, action, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), count == PickCount::Many);
    show_chooser(chooser, parent, [done = std::move(done)](GtkFileChooser* self, int response) {
        if (response != GTK_RESPONSE_ACCEPT)
            return done(std::optional<std::vector<std::filesystem::path>>());
        std::vector<std::filesystem::path> paths;
        g_autoslist(GFile) files = gtk_file_chooser_get_files(self);
        for (GSList* it = files; it; it = it->next) {
            const GMallocPtr<char> path(g_file_get_path(G_FILE(it->data)));
            if (path)
                paths.emplace_back(path.get());
        }
        done(std::optional<std::vector<std::filesystem::path>>(std::move(paths)));
    });
}

} // namespace

void show_message(std::string title, std::string body, const DialogParent& parent) {
    ask_on_main<bool>([title = std::move(title), body = std::move(body), parent](Answer<bool> done) {
        if (!display_available()) {
            std::fprintf(stderr, "%s: %s\n", title.c_str(), body.c_str());
            return done(true);
        }
        if (parent.closed())
            return done(true);
        show_message_box(title, body, parent.window(), std::move(done));
    });
}

Result<std::optional<std::filesystem::path>> choose_save_path(std::string proposed_name,
                                                              const DialogParent& parent) {
    return ask_on_main<SaveAnswer>([name = std::move(proposed_name), parent](Answer<SaveAnswer> done) {
        if (!display_available())
            return done(fail(Error("no display to show the save dialog on")));
        if (parent.closed())
            return done(std::optional<std::filesystem::path>());
        show_save_dialog(name, parent.window(), std::move(done));
    });
}

Result<std::optional<std::vector<std::filesystem::path>>>
choose_open_paths(std::string title, PickKind kind, PickCount count, const DialogParent& parent) {
    return ask_on_main<OpenAnswer>([title = std::move(title), kind, count, parent](Answer<OpenAnswer> done) {
        if (!display_available())
            return done(fail(Error("no display to show the open dialog on")));
        if (parent.closed())
            return done(std::optional<std::vector<std::filesystem::path>>());
        show_open_dialog(title, kind, count, parent.window(), std::move(done));
    });
}

} // namespace platform::shell
