#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace quarn_test {

// Looks at the windows of the test's X display the way a window manager
// would, through a connection of its own. Call enable_x11_threads() before
// the toolkit starts when a probe is used beside it in one process.
class X11Probe {
  public:
    using WindowId = unsigned long;

    struct Size {
        int width = 0;
        int height = 0;
        bool operator==(const Size&) const = default;
    };

    struct Point {
        int x = 0;
        int y = 0;
        bool operator==(const Point&) const = default;
    };

    X11Probe();
    ~X11Probe();
    X11Probe(const X11Probe&) = delete;
    X11Probe& operator=(const X11Probe&) = delete;

    // The mapped top-level window whose title is exactly `title`, waiting for
    // it up to the scaled limit.
    std::optional<WindowId> wait_for_window(const std::string& title,
                                            std::chrono::milliseconds limit = std::chrono::seconds(20));
    bool exists(WindowId window);

    std::string title(WindowId window);
    // The instance half of WM_CLASS, which a desktop entry's StartupWMClass
    // matches.
    std::string instance_name(WindowId window);
    // The window `window` is transient for (WM_TRANSIENT_FOR), if any.
    std::optional<WindowId> transient_for(WindowId window);
    Size size(WindowId window);
    // The window's top-left corner on the screen.
    Point position(WindowId window);
    std::optional<Size> min_size(WindowId window);
    // The window's icons as _NET_WM_ICON lists them: width, height, then one
    // ARGB value per pixel, for each icon in turn.
    std::vector<std::uint32_t> icons(WindowId window);

    // What a window manager sends when the user clicks the close button.
    void request_close(WindowId window);

  private:
    std::vector<WindowId> top_level_windows();

    Display* m_display;
};

void enable_x11_threads();

} // namespace quarn_test
