#include "shell/dialog_parent.h"

#include "base/gobject_ptr.h"
#include "tasks/task_runtime.h"

#include <gtk/gtk.h>

namespace platform::shell {

// A weak reference: a dialog that waits for an answer must not keep a closed
// window's page alive.
struct DialogParent::WeakWidget {
    explicit WeakWidget(GtkWidget* widget) { g_weak_ref_init(&ref, widget); }
    ~WeakWidget() { g_weak_ref_clear(&ref); }
    WeakWidget(const WeakWidget&) = delete;
    WeakWidget& operator=(const WeakWidget&) = delete;

    GWeakRef ref;
};

DialogParent DialogParent::of_widget(GtkWidget* widget) {
    tasks::expect_main_thread();
    DialogParent parent;
    parent.m_widget = std::make_shared<WeakWidget>(widget);
    return parent;
}

GtkWindow* DialogParent::window() const {
    tasks::expect_main_thread();
    if (!m_widget)
        return nullptr;
    const auto widget = adopt_gobject(static_cast<GtkWidget*>(g_weak_ref_get(&m_widget->ref)));
    if (!widget)
        return nullptr;
    // A destroyed window gives up its children: a page view that outlives
    // its window is then a toplevel of its own, and no window.
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget.get());
    if (!GTK_IS_WINDOW(toplevel) || !gtk_widget_is_toplevel(toplevel) || gtk_widget_in_destruction(toplevel))
        return nullptr;
    // Toolkit windows are owned by the toolkit while open, so the pointer
    // stays valid after the reference taken above is dropped.
    return GTK_WINDOW(toplevel);
}

bool DialogParent::closed() const {
    return m_widget && !window();
}

} // namespace platform::shell
