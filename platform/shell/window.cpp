/*
 * Carries out window operations by label. Each one goes through a shared helper that moves to the
 * main thread, looks the window up there and acts on it, so a handle never keeps a GtkWindow
 * pointer that could go stale. Apart from that, a map handler sets the Wayland application id.
 */
#include "shell/window.h"

#include "shell/application.h"
#include "shell/application_core.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace platform::shell {

namespace {

template <typename F>
Result<void> with_window(const std::shared_ptr<detail::ApplicationCore>& core, const std::string& label,
                         F&& action) {
    return core->on_main(Result<void>(fail(Error("the application has ended"))), [&]() -> Result<void> {
        // The lookup happens inside the main-thread call, so the window cannot be destroyed by
        // other main-thread work between being found and being used.
        GtkWindow* window = core->find_window(label);
        if (!window)
            return fail(Error("no window labelled \"" + label + "\""));
        action(window);
        return {};
    });
}

void on_map(GtkWidget* widget, gpointer desktop_id) {
#ifdef GDK_WINDOWING_WAYLAND
    GdkWindow* window = gtk_widget_get_window(widget);
    if (window && GDK_IS_WAYLAND_WINDOW(window))
        gdk_wayland_window_set_application_id(window, static_cast<const char*>(desktop_id));
#else
    (void)widget;
    (void)desktop_id;
#endif
}

} // namespace

namespace detail {

// The handler receives its own copy of the id, since it can run long after the caller's string is
// gone; the closure's destroy notify frees that copy.
void set_desktop_id(GtkWindow* window, const std::string& desktop_id) {
    // GTK gives the toplevel the program name as it creates it, on every map;
    // the id can only be replaced once the toplevel exists.
    g_signal_connect_data(
        window, "map", G_CALLBACK(on_map), g_strdup(desktop_id.c_str()),
        [](gpointer data, GClosure*) { g_free(data); }, G_CONNECT_AFTER);
}

} // namespace detail

Window::Window(std::shared_ptr<detail::ApplicationCore> core, std::string label)
    : m_core(std::move(core)), m_label(std::move(label)) {}

Application Window::app() const {
    return Application(m_core);
}

Result<void> Window::unminimize() const {
    return with_window(m_core, m_label, [](GtkWindow* window) { gtk_window_deiconify(window); });
}

Result<void> Window::show() const {
    return with_window(m_core, m_label, [](GtkWindow* window) { gtk_widget_show(GTK_WIDGET(window)); });
}

Result<void> Window::focus(const std::optional<std::string>& activation_token) const {
    return with_window(m_core, m_label, [&](GtkWindow* window) {
        // The token has to be set before the window is presented, so that the request to raise it
        // can carry the token. An empty token counts as none.
        if (activation_token && !activation_token->empty())
            gtk_window_set_startup_id(window, activation_token->c_str());
        gtk_window_present(window);
    });
}

} // namespace platform::shell
