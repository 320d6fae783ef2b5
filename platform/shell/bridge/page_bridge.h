#pragma once

#include "base/result.h"
#include "shell/bridge/bridge_settings.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;

namespace platform::shell {

// The shell's own version, as app.shell_version answers it.
std::string_view shell_version();

// Page-to-native calls for the page views of an application. A call made by
// a page's script travels through a script world of the bridge's own in the
// top frame, which reports the calling document's URL; it is judged by that
// URL, cross-checked against the view's last committed load, and by the
// label of the window the view belongs to. Every call is answered.
class PageBridge {
  public:
    explicit PageBridge(BridgeSettings settings);
    ~PageBridge();
    PageBridge(const PageBridge&) = delete;
    PageBridge& operator=(const PageBridge&) = delete;

    // Main thread, before the view's first load. The view must have a user
    // content manager of its own.
    Result<void> attach(WebKitWebView* view, std::string window_label);

    // Delivers an event to the page listeners of every attached view, or of
    // the views in windows labelled `window_label`. Main thread.
    void emit(std::string_view event, const nlohmann::json& payload);
    void emit_to(std::string_view window_label, std::string_view event, const nlohmann::json& payload);

    struct State;

  private:
    std::unique_ptr<State> m_state;
};

} // namespace platform::shell
