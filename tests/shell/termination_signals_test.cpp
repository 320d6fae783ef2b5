#include "shell/termination_signals.h"

#include "tied_fork.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Ending {
    int status = 0;     // exit status, or -signal
    std::string called; // what the handler was called with, in order
};

// Runs `body` in a child that watches the termination signals with a
// handler that reports each call on a pipe.
template <typename Body> Ending run_in_child(Body body) {
    int report[2];
    EXPECT_EQ(::pipe(report), 0);
    const pid_t child = quarn_test::fork_tied_to_test();
    if (child == 0) {
        ::close(report[0]);
        const int out = report[1];
        platform::shell::watch_termination_signals([out](int number, std::string_view name) {
            const std::string line = std::to_string(number) + " " + std::string(name) + ";";
            (void)!::write(out, line.data(), line.size());
        });
        body();
        ::_exit(0);
    }
    ::close(report[1]);
    Ending ending;
    char buffer[256];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        ending.called.append(buffer, static_cast<size_t>(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ending.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return ending;
}

void run_main_loop_briefly() {
    for (int i = 0; i < 10; ++i)
        g_main_context_iteration(nullptr, FALSE);
}

TEST(TerminationSignals, TheMainLoopRunsTheHandlerOncePerSignal) {
    const Ending ending = run_in_child([] {
        ::raise(SIGTERM);
        ::raise(SIGHUP);
        run_main_loop_briefly();
    });
    EXPECT_EQ(ending.status, 0);
    EXPECT_EQ(ending.called, "15 SIGTERM;1 SIGHUP;");
}

// A helper of the page engine killed by the same Ctrl-C makes the engine
// fail with a fatal message before the main loop runs the handler.
TEST(TerminationSignals, AFatalMessageAfterASignalEndsTheProcessAsTheSignalAsked) {
    struct Case {
        const char* name;
        void (*body)();
        int status;
        std::string called;
    };
    const Case cases[] = {
        {"signal, then the engine fails",
         [] {
             ::raise(SIGINT);
             g_error("auxiliary process killed by signal 2");
         },
         128 + SIGINT, "2 SIGINT;"},
        {"handled by the main loop, then the engine fails while ending",
         [] {
             ::raise(SIGTERM);
             run_main_loop_briefly();
             g_error("auxiliary process killed by signal 15");
         },
         128 + SIGTERM, "15 SIGTERM;"},
        {"no signal: the fatal message aborts as always", [] { g_error("something else went wrong"); },
         -SIGTRAP, ""},
        {"a warning after a signal is only a warning",
         [] {
             ::raise(SIGINT);
             g_warning("not fatal");
         },
         0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ending ending = run_in_child(c.body);
        EXPECT_EQ(ending.status, c.status);
        EXPECT_EQ(ending.called, c.called);
    }
}

} // namespace
