#pragma once

#include <memory>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace platform::shell {

// The window a dialog belongs to. The dialog stays above that window and
// takes its input while it is open, and it ends as cancelled when the window
// closes first. Copies may travel to any thread; making one and looking the
// window up happen on the main thread.
class DialogParent {
  public:
    // None: the dialog stands on its own.
    DialogParent() = default;

    // The window that holds `widget` (a page view, or the window itself) at
    // the time a dialog opens. Main thread.
    static DialogParent of_widget(GtkWidget* widget);

    // Main thread. The window to show a dialog above: nullptr when none was
    // given, or when it has closed since.
    GtkWindow* window() const;
    // Main thread. A window was given and it has closed since.
    bool closed() const;

  private:
    struct WeakWidget;
    std::shared_ptr<WeakWidget> m_widget;
};

} // namespace platform::shell
