#pragma once

#include "base/result.h"
#include "shell/application.h"
#include "shell/bridge/bridge_settings.h"
#include "shell/single_instance.h"

#include <functional>
#include <memory>
#include <string>

// The page engine's view type, which page view hooks receive, declared here so
// that users of this header need not include the engine's headers.
typedef struct _WebKitWebView WebKitWebView;

namespace platform::shell {

using SetupHook = std::function<void(Application&)>;
using WindowEventHook = std::function<void(const Window&, const WindowEvent&)>;
// Called on the main thread right after a page view is created, before it
// loads anything, with the label of the window it is meant for. The view's
// user content manager is webkit_web_view_get_user_content_manager(view).
using PageViewHook = std::function<void(WebKitWebView* view, const std::string& window_label)>;
using HandOverHook = std::function<void(Application&, const HandOver&)>;

// Collects what an application is made of; build() turns it into a running
// toolkit and an Application handle.
class ApplicationBuilder {
  public:
    ApplicationBuilder();

    // Keeps one copy of the application per desktop session: later launches
    // are handed to `on_hand_over` in the first copy (on its main thread).
    ApplicationBuilder& single_instance(HandOverHook on_hand_over);

    template <typename T, typename... Args> ApplicationBuilder& manage(Args&&... args) {
        m_state->manage<T>(std::forward<Args>(args)...);
        return *this;
    }

    // Gives every page view the page bridge these settings describe, attached
    // before the view loads anything.
    ApplicationBuilder& page_bridge(BridgeSettings settings);

    ApplicationBuilder& on_setup(SetupHook hook);
    ApplicationBuilder& on_window_event(WindowEventHook hook);
    // May be called more than once; every hook sees every view.
    ApplicationBuilder& on_page_view_created(PageViewHook hook);

    // On the main thread: claims the single-instance name (when asked to),
    // starts the toolkit and sets the default window icon. A copy that handed
    // its launch over to the running one ends here, quietly, with status 0.
    Result<Application> build(ApplicationManifest manifest);

  private:
    std::shared_ptr<StateRegistry> m_state;
    std::optional<HandOverHook> m_on_hand_over;
    std::optional<BridgeSettings> m_bridge_settings;
    SetupHook m_setup;
    WindowEventHook m_window_event;
    std::vector<PageViewHook> m_page_view_hooks;
};

} // namespace platform::shell
