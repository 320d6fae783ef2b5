#pragma once

#include "base/gobject_ptr.h"
#include "shell/asset_table.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace platform::shell::detail {

// The page engine of one application: a web context per data directory, each
// serving the asset scheme, and at most one page view prepared ahead of its
// window. Main thread only.
class PageEngine {
  public:
    using ViewCreated = std::function<void(WebKitWebView*, const std::string& window_label)>;

    PageEngine(std::shared_ptr<const AssetTable> assets, ViewCreated on_view_created);
    ~PageEngine();
    PageEngine(const PageEngine&) = delete;
    PageEngine& operator=(const PageEngine&) = delete;

    // Creates the view for `label` now, starts the engine's web process
    // with an empty page, and keeps the view for view_for(); replaces an
    // earlier prepared view.
    void prepare(const std::string& label, const std::optional<std::filesystem::path>& data_directory);

    struct View {
        GObjectPtr<WebKitWebView> view;
        // Its web process has loaded the empty page already: a page requested
        // now is fetched at once.
        bool engine_running = false;
    };

    // A view for a new window: the prepared one when label and data directory
    // match, otherwise a new one. The caller owns the returned reference.
    View view_for(const std::string& label, const std::optional<std::filesystem::path>& data_directory);

  private:
    struct Prepared {
        std::string label;
        std::optional<std::filesystem::path> data_directory;
        GObjectPtr<WebKitWebView> view;
    };

    WebKitWebContext* context_for(const std::optional<std::filesystem::path>& data_directory);
    GObjectPtr<WebKitWebView> create_view(const std::string& label,
                                          const std::optional<std::filesystem::path>& data_directory);

    std::shared_ptr<const AssetTable> m_assets;
    ViewCreated m_on_view_created;
    std::map<std::optional<std::filesystem::path>, GObjectPtr<WebKitWebContext>> m_contexts;
    std::optional<Prepared> m_prepared;
};

} // namespace platform::shell::detail
