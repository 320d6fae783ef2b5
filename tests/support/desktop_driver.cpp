/*
 * Drives windows on the test display by running xdotool as a separate process for each action, and
 * by sending one X message directly to close a window. Window ids travel as decimal text: the
 * search functions return them and the input functions put them back on a command line. A search
 * that finds nothing gives an empty string or list, not an exception.
 */
#include "desktop_driver.h"

#include "deadline.h"

#include <X11/Xlib.h>
#include <glib.h>
#include <sstream>

namespace guard_test {

namespace {

struct ToolOutput {
    std::string out;
    std::string err;
};

ToolOutput run_tool_for_output(std::vector<std::string> argv) {
    const auto limit = quarn_test::scaled(std::chrono::seconds(30));
    // The limit is handed to the timeout program in whole seconds, rounded up past the division:
    // 30000 ms becomes "31s" and 300 ms "1s". The added second also avoids "0s", which would
    // switch the limit off.
    argv.insert(argv.begin(), {"timeout", std::to_string(limit.count() / 1000 + 1) + "s"});
    std::vector<char*> raw;
    for (auto& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    char* out = nullptr;
    char* err = nullptr;
    // No exit status is asked for. When the program cannot be spawned, both pointers stay null and
    // the output is empty.
    g_spawn_sync(nullptr, raw.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, nullptr,
                 nullptr);
    ToolOutput output{out ? out : "", err ? err : ""};
    g_free(out);
    g_free(err);
    while (!output.out.empty() && output.out.back() == '\n')
        output.out.pop_back();
    return output;
}

} // namespace

std::string run_tool(std::vector<std::string> argv) {
    return run_tool_for_output(std::move(argv)).out;
}

std::string xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    // A search ends with an X error, having printed nothing, when a window
    // goes away while it looks at it (the engine makes and drops windows of
    // its own while a page starts): search again.
    const bool search = args[1] == "search";
    for (int attempt = 0;; ++attempt) {
        ToolOutput output = run_tool_for_output(args);
        // Only a search is repeated, since repeating a key or a click would act twice. Attempts
        // run from 0 to 10, so the eleventh result is returned whatever it holds.
        if (!search || attempt == 10 || output.err.find("X Error") == std::string::npos)
            return std::move(output.out);
    }
}

std::vector<std::string> visible_windows(const std::string& title) {
    std::istringstream in(xdotool({"search", "--onlyvisible", "--name", title}));
    std::vector<std::string> ids;
    for (std::string id; std::getline(in, id);)
        ids.push_back(id);
    return ids;
}

std::string wait_for_window(const std::vector<std::string>& match) {
    std::vector<std::string> args = {"search", "--sync", "--onlyvisible"};
    args.insert(args.end(), match.begin(), match.end());
    const std::string ids = xdotool(args);
    // Several windows may match, one id per line; the first is taken. Without a line feed, find
    // gives npos and substr keeps the whole text.
    return ids.substr(0, ids.find('\n'));
}

std::string window_titled(const std::string& title) {
    // The anchors demand the whole title, but it is still read as a regular expression, so a dot
    // in it matches any character.
    return wait_for_window({"--name", "^" + title + "$"});
}

void press(const std::string& window, const std::vector<std::string>& keys) {
    if (window.empty())
        return;
    xdotool({"windowfocus", "--sync", window});
    for (const auto& key : keys) {
        // "type:abc" types the three letters, while "Return" goes to xdotool as a key name.
        if (key.rfind("type:", 0) == 0)
            xdotool({"type", "--delay", "20", key.substr(5)});
        else
            xdotool({"key", key});
    }
}

void click(const std::string& window, int x, int y) {
    // One command, so the click follows the move on the same connection.
    // (--sync would wait in vain when the pointer is already there.)
    xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
}

void request_close(const std::string& window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    // The id must be decimal text, as the search functions return it.
    event.xclient.window = std::stoul(window);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    // Closing the connection also sends the queued event, so no separate flush is needed.
    XCloseDisplay(display);
}

} // namespace guard_test
