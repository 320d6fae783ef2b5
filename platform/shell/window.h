#pragma once

#include "base/result.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::shell {

class Application;
namespace detail {
struct ApplicationCore;
}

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
