#pragma once

#include <string>
#include <vector>

namespace guard_test {

// Runs a desktop tool (looked up in PATH) and returns its standard output
// without the trailing line feeds; gives up after a scaled limit instead of
// hanging.
std::string run_tool(std::vector<std::string> argv);

// A person's hands on the test display, through xdotool. Every call gives up
// after a scaled limit instead of hanging.
std::string xdotool(std::vector<std::string> args);

// All visible windows whose title matches the regular expression `title`
// (ids in decimal), without waiting.
std::vector<std::string> visible_windows(const std::string& title);

// Waits until a visible window matches and returns its id ("" after the limit).
std::string wait_for_window(const std::vector<std::string>& match);
std::string window_titled(const std::string& title);

// Focuses `window` and sends each key; "type:TEXT" types TEXT instead.
void press(const std::string& window, const std::vector<std::string>& keys);

// Moves the pointer to (x, y) inside `window` and clicks the primary button.
void click(const std::string& window, int x, int y);

// Asks `window` to close as a window manager would (WM_DELETE_WINDOW).
void request_close(const std::string& window);

} // namespace guard_test
