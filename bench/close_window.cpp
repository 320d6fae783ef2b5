// Asks an X window to close as a window manager would: a WM_DELETE_WINDOW
// client message. Usage: close_window WINDOW_ID (decimal).
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WINDOW_ID\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const unsigned long window = std::strtoul(argv[1], &end, 10);
    // An empty argument also leaves end on a '\0', so it needs a test of its own; "12ab" stops at
    // the 'a' and is refused.
    if (*argv[1] == '\0' || *end != '\0') {
        std::fprintf(stderr, "close_window: not a window id: %s\n", argv[1]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "close_window: cannot open the display\n");
        return 1;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes Xlib take the payload from data.l, whose entries are longs even where a long
    // has 64 bits.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    // XSendEvent only queues the request; closing the display flushes it to the server before the
    // process ends.
    XCloseDisplay(display);
    return 0;
}
