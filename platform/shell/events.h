#pragma once

namespace platform::shell {

enum class WindowEventKind {
    CloseRequested, // the user or the window manager asked to close; never vetoed
    Destroyed,
    Focused,
    Unfocused,
    Resized,
    Moved,
};

struct WindowEvent {
    WindowEventKind kind;
    int x = 0; // Moved
    int y = 0;
    int width = 0; // Resized
    int height = 0;
};

enum class RunEventKind {
    Ready,         // the event loop has started and the setup hook has run
    ExitRequested, // an exit was requested with `exit_status`
    Exit,          // the final event, the last before run() returns
};

struct RunEvent {
    RunEventKind kind;
    int exit_status = 0;
};

} // namespace platform::shell
