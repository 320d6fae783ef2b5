/*
 * Inspects windows through its own X connection, reading attributes and properties straight from
 * the server instead of asking the toolkit that made them. Windows are found by listing the root's
 * viewable children and comparing titles, and the resulting id is passed to the other queries. A
 * window can vanish at any moment, so the process-wide error handler is silenced and the queries
 * fall back to empty or zero results.
 */
#include "x11_probe.h"

#include "deadline.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace quarn_test {

namespace {

// Errors such as a window vanishing between two requests are expected here.
int ignore_errors(Display*, XErrorEvent*) {
    // Xlib's default handler would end the process; with this one the failed request just returns
    // its failure value.
    return 0;
}

} // namespace

void enable_x11_threads() {
    // Must run before any other Xlib call in the process when several threads use Xlib.
    XInitThreads();
}

X11Probe::X11Probe() : m_display(XOpenDisplay(nullptr)) {
    if (!m_display)
        throw std::runtime_error("cannot open the X display");
    XSetErrorHandler(ignore_errors);
}

X11Probe::~X11Probe() {
    XCloseDisplay(m_display);
}

std::vector<X11Probe::WindowId> X11Probe::top_level_windows() {
    ::Window root_return, parent;
    ::Window* children = nullptr;
    unsigned int count = 0;
    std::vector<WindowId> result;
    // Lists direct children of the root only, so a window that a window manager has put inside a
    // frame does not appear itself.
    if (XQueryTree(m_display, DefaultRootWindow(m_display), &root_return, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            // Skips windows that vanished since the listing and those that are not mapped.
            if (XGetWindowAttributes(m_display, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                result.push_back(children[i]);
        }
        XFree(children);
    }
    return result;
}

std::optional<X11Probe::WindowId> X11Probe::wait_for_window(const std::string& title,
                                                            std::chrono::milliseconds limit) {
    std::optional<WindowId> found;
    wait_until(
        [&] {
            // The list is fetched anew on each poll, since the window may appear at any time. The
            // title must match exactly.
            for (WindowId window : top_level_windows())
                if (this->title(window) == title) {
                    found = window;
                    return true;
                }
            return false;
        },
        limit);
    return found;
}

bool X11Probe::exists(WindowId window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(m_display, window, &attributes) != 0;
}

std::string X11Probe::title(WindowId window) {
    const Atom net_wm_name = XInternAtom(m_display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    std::string result;
    // The length is counted in 32-bit units, so 4096 allows up to 16384 bytes of title.
    if (XGetWindowProperty(m_display, window, net_wm_name, 0, 4096, False, utf8, &type, &format, &items,
                           &after, &data) == Success &&
        data) {
        // For this text property the items are bytes, so the count is the length of the string.
        result.assign(reinterpret_cast<char*>(data), items);
        XFree(data);
    }
    return result;
}

std::string X11Probe::instance_name(WindowId window) {
    XClassHint hint{};
    if (!XGetClassHint(m_display, window, &hint))
        return "";
    std::string name = hint.res_name ? hint.res_name : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
    return name;
}

std::optional<X11Probe::WindowId> X11Probe::transient_for(WindowId window) {
    ::Window parent = 0;
    // A window without the hint and one whose hint names no window are treated alike.
    if (!XGetTransientForHint(m_display, window, &parent) || parent == 0)
        return std::nullopt;
    return parent;
}

X11Probe::Size X11Probe::size(WindowId window) {
    // Zeroed first, so a window that is gone reports 0 by 0.
    XWindowAttributes attributes{};
    XGetWindowAttributes(m_display, window, &attributes);
    return {attributes.width, attributes.height};
}

X11Probe::Point X11Probe::position(WindowId window) {
    int x = 0, y = 0;
    ::Window child;
    // Translates the window's own corner to root coordinates; the position in its attributes would
    // be relative to its parent.
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    return {x, y};
}

std::optional<X11Probe::Size> X11Probe::min_size(WindowId window) {
    XSizeHints hints{};
    long supplied = 0;
    // The hints may be present without a minimum size; only the flag tells whether those fields
    // were set.
    if (!XGetWMNormalHints(m_display, window, &hints, &supplied) || !(hints.flags & PMinSize))
        return std::nullopt;
    return Size{hints.min_width, hints.min_height};
}

std::vector<std::uint32_t> X11Probe::icons(WindowId window) {
    const Atom net_wm_icon = XInternAtom(m_display, "_NET_WM_ICON", False);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    std::vector<std::uint32_t> result;
    if (XGetWindowProperty(m_display, window, net_wm_icon, 0, 1 << 20, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data) {
        // Format-32 properties arrive as longs, whatever their size.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        // Each value is narrowed to its low 32 bits, which hold the whole item where a long has
        // 64.
        for (unsigned long i = 0; i < items; ++i)
            result.push_back(static_cast<std::uint32_t>(values[i]));
        XFree(data);
    }
    return result;
}

void X11Probe::request_close(WindowId window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_display, window, False, NoEventMask, &event);
    // The connection stays open, so the event must be pushed out now instead of waiting in the
    // buffer for a later request.
    XFlush(m_display);
}

} // namespace quarn_test
