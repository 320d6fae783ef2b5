/*
 * Puts real GTK dialogs on an X11 display and plays the person who answers them. Each test asks
 * for its dialogs from worker tasks while the test's own thread keeps the GTK main loop turning,
 * since nothing is drawn or answered without it. Where a dialog must be found or operated, a
 * further thread does that through the X server. The threads report to each other through atomic
 * flags. The display session is created once, on first use, and shared by the tests of the
 * process.
 */
#include "shell/dialogs.h"

#include "deadline.h"
#include "desktop_driver.h"
#include "desktop_session.h"
#include "tasks/task_runtime.h"
#include "x11_probe.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <thread>
#include <unistd.h>

// Last: the X11 headers define None and Bool, which the test framework's
// own names would otherwise meet.
#include <gdk/gdkx.h>

using namespace platform;
using namespace guard_test;

namespace {

constexpr const char* kProgramName = "quarn-dialogs-test";

// One display per process: GTK cannot move to another one.
quarn_test::DesktopSession& desktop() {
    // The order matters: the session must exist before GTK looks for a display, X threading must
    // be on before GTK opens it, and the program name must be set by then because the windows are
    // later searched for by it. The session is held by pointer and not deleted, so it lasts as
    // long as the process.
    static auto* session = [] {
        auto* created = new quarn_test::DesktopSession();
        quarn_test::enable_x11_threads();
        g_set_prgname(kProgramName);
        if (!gtk_init_check(nullptr, nullptr))
            throw std::runtime_error("no display");
        return created;
    }();
    return *session;
}

std::string save_dialog() {
    return wait_for_window({"--classname", kProgramName});
}

// Runs the main loop until `done` holds, for at most a scaled limit.
bool run_main_loop_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + quarn_test::scaled(std::chrono::seconds(30));
    while (!done() && std::chrono::steady_clock::now() < end) {
        // The iteration does not block, because a flag set by another thread need not wake the
        // main loop. When there is nothing to do, a 2 ms sleep keeps the wait from using a whole
        // processor.
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(2000);
    }
    // Asks once more, so a condition that came true just as the time ran out still counts.
    return done();
}

TEST(Dialogs, MessageBoxAskedByAWorkerWaitsUntilDismissedWithReturn) {
    desktop();
    std::atomic<bool> returned = false;
    ASSERT_TRUE(tasks::spawn("asker", [&] {
        shell::show_message("Quarn 启动失败", "无法启动本地服务：No such file or directory (os error 2)");
        returned = true;
    }));
    std::atomic<bool> driven = false;
    std::thread person([&] {
        const auto box = window_titled("Quarn 启动失败");
        // The box is on screen and the worker's call has not come back, which shows that
        // show_message holds its caller until the dismissal.
        EXPECT_FALSE(returned);
        press(box, {"Return"});
        driven = true;
    });
    // The loop has to run before the join. Joining first would stop GTK, and the person would wait
    // for a box that is not drawn.
    EXPECT_TRUE(run_main_loop_until([&] { return returned && driven; }));
    person.join();
}

TEST(Dialogs, SeveralBoxesStayOpenAtOnceIncludingOneFromTheMainThread) {
    desktop();
    std::atomic<int> first = 0, second = 0, third = 0;
    // The comma operator sets the flag after show_message has returned, so 1 means that this box
    // was dismissed.
    ASSERT_TRUE(tasks::spawn("first", [&] { shell::show_message("First", "one"), first = 1; }));
    ASSERT_TRUE(tasks::spawn("second", [&] { shell::show_message("Second", "two"), second = 1; }));
    tasks::post_to_main([&] {
        // On the main thread the call waits in a nested loop.
        shell::show_message("Third", "three");
        third = 1;
    });
    std::atomic<bool> driven = false;
    std::thread person([&] {
        // All three boxes are found before the first key is pressed, which proves that they are
        // open together. They are then closed in an order other than that of asking, with a check
        // after each of the first two that the remaining callers still wait.
        const auto a = window_titled("First"), b = window_titled("Second"), c = window_titled("Third");
        press(b, {"Escape"});
        EXPECT_TRUE(quarn_test::wait_until([&] { return second == 1; }));
        EXPECT_EQ(first + third, 0);
        press(a, {"Return"});
        EXPECT_TRUE(quarn_test::wait_until([&] { return first == 1; }));
        EXPECT_EQ(third, 0);
        press(c, {"Return"});
        driven = true;
    });
    EXPECT_TRUE(run_main_loop_until([&] { return driven && first + second + third == 3; }));
    person.join();
}

TEST(Dialogs, SaveDialogAnswersWhatThePersonChose) {
    auto& session = desktop();
    // The suggested name has no folder, and the first case expects it to be saved in the home
    // directory, so the process moves there first.
    ASSERT_EQ(chdir(session.home().c_str()), 0);
    const auto typed = session.home() / "exports" / "chosen.zip";
    std::filesystem::create_directories(typed.parent_path());
    struct Case {
        std::vector<std::string> keys;
        std::optional<std::filesystem::path> expected;
    };
    // In the second case ctrl+a selects the suggested name so that the typed path replaces it. The
    // word close is no key but a mark for the loop below, which then asks the window to close.
    const Case cases[] = {
        {{"Return"}, session.home() / "导出 2024.zip"},
        {{"ctrl+a", "type:" + typed.string(), "Return"}, typed},
        {{"Escape"}, std::nullopt},
        {{"close"}, std::nullopt},
    };
    for (const auto& c : cases) {
        std::atomic<bool> answered = false;
        // There are three layers: the outer optional is empty until the worker has answered, the
        // Result tells an error from an answer, and the inner optional is empty when the person
        // cancelled. The worker writes it before setting the atomic flag, and it is read after
        // that flag is seen.
        std::optional<Result<std::optional<std::filesystem::path>>> answer;
        ASSERT_TRUE(tasks::spawn("saver", [&] {
            answer = shell::choose_save_path("导出 2024.zip");
            answered = true;
        }));
        std::thread person([&] {
            const auto dialog = save_dialog();
            if (c.keys == std::vector<std::string>{"close"})
                request_close(dialog);
            else
                press(dialog, c.keys);
        });
        EXPECT_TRUE(run_main_loop_until([&] { return answered.load(); }));
        person.join();
        ASSERT_TRUE(answer && *answer) << (answer ? answer->error().message() : "no answer");
        EXPECT_EQ(**answer, c.expected);
        // The dialog only names a file; it creates none.
        if (c.expected) {
            EXPECT_FALSE(std::filesystem::exists(*c.expected));
        }
        // Let the finished dialog leave the screen before the next is looked for.
        run_main_loop_until([] {
            return xdotool({"search", "--onlyvisible", "--classname", kProgramName}).empty();
        });
    }
}

// A window of the test program, shown, standing for the page's window.
GtkWidget* shown_window() {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Parent");
    gtk_widget_show(window);
    return window;
}

unsigned long x_id(GtkWidget* window) {
    // A widget has no X window until it is realized, so this must be called on a window that has
    // been shown.
    return gdk_x11_window_get_xid(gtk_widget_get_window(window));
}

// The visible windows of the test program, without waiting.
std::vector<unsigned long> program_windows() {
    // The search prints one decimal id per line, so no visible window means no lines and an empty
    // list.
    std::istringstream ids(xdotool({"search", "--onlyvisible", "--classname", kProgramName}));
    std::vector<unsigned long> found;
    for (std::string id; std::getline(ids, id);)
        found.push_back(std::stoul(id));
    return found;
}

// Each kind of dialog, asked for by a worker; `true` when it ended as a
// cancellation (a dismissal, for the message box).
const std::vector<std::pair<std::string, std::function<bool(const shell::DialogParent&)>>> kinds = {
    {"save",
     [](const shell::DialogParent& parent) {
         auto chosen = shell::choose_save_path("export.zip", parent);
         return chosen && !*chosen;
     }},
    {"open",
     [](const shell::DialogParent& parent) {
         auto chosen = shell::choose_open_paths("Pick", shell::PickKind::File, shell::PickCount::One, parent);
         return chosen && !*chosen;
     }},
    {"message",
     [](const shell::DialogParent& parent) {
         // The message box has no result to inspect, so returning at all is what counts as its
         // cancellation.
         shell::show_message("Note", "hello", parent);
         return true;
     }},
};

TEST(Dialogs, ADialogBelongsToItsWindowAndEndsAsCancelledWhenTheWindowCloses) {
    desktop();
    quarn_test::X11Probe probe;
    for (const auto& [name, ask] : kinds) {
        SCOPED_TRACE(name);
        GtkWidget* window = shown_window();
        // The parent must be on screen before the worker asks, so that the dialog has a mapped
        // window to belong to.
        run_main_loop_until([&] { return gtk_widget_get_mapped(window); });
        const auto parent_id = x_id(window);
        const auto parent = shell::DialogParent::of_widget(window);
        std::atomic<bool> answered = false, cancelled = false;
        ASSERT_TRUE(tasks::spawn("asker", [&, ask = ask] {
            cancelled = ask(parent);
            answered = true;
        }));
        std::atomic<unsigned long> dialog = 0;
        std::thread person([&] {
            // The dialog is recognized by its link to the parent, not by title: it is a visible
            // window of this program, other than the parent, that X reports as transient for it.
            quarn_test::wait_until([&] {
                for (const auto id : program_windows())
                    if (id != parent_id && probe.transient_for(id) == parent_id)
                        dialog = id;
                return dialog != 0;
            });
        });
        EXPECT_TRUE(run_main_loop_until([&] { return dialog != 0; })) << "no dialog above the window";
        person.join();
        // Closed after the dialog has been seen, so the cancellation comes from the parent's end
        // and not from a dialog that did not open.
        gtk_widget_destroy(window);
        EXPECT_TRUE(run_main_loop_until([&] { return answered.load(); }));
        EXPECT_TRUE(cancelled);
        // Waits for an empty screen, so the next kind cannot mistake a leftover window for its
        // own.
        EXPECT_TRUE(run_main_loop_until([&] { return program_windows().empty(); }));
    }
}

TEST(Dialogs, ADialogAskedForAWindowThatHasClosedIsCancelledWithoutShowing) {
    desktop();
    for (const auto& [name, ask] : kinds) {
        SCOPED_TRACE(name);
        GtkWidget* window = shown_window();
        const auto parent = shell::DialogParent::of_widget(window);
        // The parent handle was taken while the window lived and is used after its end. The
        // request must still be answered, as cancelled.
        gtk_widget_destroy(window);
        std::atomic<bool> answered = false, cancelled = false;
        ASSERT_TRUE(tasks::spawn("asker", [&, ask = ask] {
            cancelled = ask(parent);
            answered = true;
        }));
        EXPECT_TRUE(run_main_loop_until([&] { return answered.load(); }));
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(program_windows(), std::vector<unsigned long>());
    }
}

} // namespace
