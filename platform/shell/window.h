#pragma once

#include "base/result.h"

#include <memory>
#include <optional>
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace platform::shell {

class Application;
namespace detail {
struct ApplicationCore;

// Gives `window` the application id `desktop_id` on Wayland, where a desktop
// matches a window to its desktop entry by that id. The program name, which
// X11's WM_CLASS carries, stays as it is. Main thread, before the window is
// shown.
void set_desktop_id(GtkWindow* window, const std::string& desktop_id);
} // namespace detail

// A handle on an application window, by label. The operations may be called
// from any thread; they run on the main thread and fail once the window is
// gone.
class Window {
  public:
    Window(std::shared_ptr<detail::ApplicationCore> core, std::string label);

    const std::string& label() const { return m_label; }
    Application app() const;

    Result<void> unminimize() const;
    Result<void> show() const;
    // Raises the window and gives it input focus. An activation token from
    // the desktop (a launch's startup id) lets focus-stealing prevention
    // allow it.
    Result<void> focus(const std::optional<std::string>& activation_token = std::nullopt) const;

  private:
    std::shared_ptr<detail::ApplicationCore> m_core;
    std::string m_label;
};

} // namespace platform::shell
