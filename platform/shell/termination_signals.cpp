/*
 * Moves termination signals out of signal context: the signal handler writes the number to a pipe,
 * and a watch on its read end calls the stored handler from the main loop. A log writer covers a
 * fatal GLib message that arrives after a signal, possibly before the loop has woken. The two
 * paths share the last number received and a flag telling that the handler has already been
 * called.
 */
#include "shell/termination_signals.h"

#include "tasks/task_runtime.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <glib-unix.h>
#include <unistd.h>

namespace platform::shell {

namespace {

constexpr struct {
    int number;
    const char* name;
} watched[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

const char* name_of(int number) {
    for (const auto& signal : watched)
        if (signal.number == number)
            return signal.name;
    return "signal";
}

// Written by the signal handler; the pipe wakes the main loop.
volatile std::sig_atomic_t last_received = 0;
int wake_pipe[2] = {-1, -1};

// Main thread only.
TerminationHandler* handler_of_watch = nullptr;
bool handler_has_run = false;

void on_signal(int number) {
    // The write may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    last_received = number;
    const auto byte = static_cast<unsigned char>(number);
    (void)!::write(wake_pipe[1], &byte, 1);
    errno = saved;
}

void run_handler(int number) {
    handler_has_run = true;
    (*handler_of_watch)(number, name_of(number));
}

gboolean on_wake(int fd, GIOCondition, gpointer) {
    unsigned char numbers[16];
    // The read end is non-blocking, so the loop stops once the pipe is drained instead of hanging
    // the main loop.
    for (ssize_t n; (n = ::read(fd, numbers, sizeof numbers)) > 0;)
        for (ssize_t i = 0; i < n; ++i)
            run_handler(numbers[i]);
    return G_SOURCE_CONTINUE;
}

GLogWriterOutput write_log(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    const int number = last_received;
    const bool fatal = (level & (G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL)) != 0;
    if (!fatal || number == 0)
        return g_log_writer_default(level, fields, count, nullptr);
    // The default writer would abort after writing.
    (void)g_log_writer_standard_streams(static_cast<GLogLevelFlags>(level & ~G_LOG_FLAG_FATAL), fields, count,
                                        nullptr);
    // The flag is set before the handler is called, so a fatal message logged inside the handler
    // does not start it again. SIGINT, number 2, exits with 130.
    if (tasks::on_main_thread() && !handler_has_run)
        run_handler(number);
    ::_exit(128 + number);
}

} // namespace

void watch_termination_signals(TerminationHandler handler) {
    tasks::expect_main_thread();
    if (handler_of_watch || !g_unix_open_pipe(wake_pipe, FD_CLOEXEC, nullptr))
        return;
    (void)g_unix_set_fd_nonblocking(wake_pipe[0], TRUE, nullptr);
    (void)g_unix_set_fd_nonblocking(wake_pipe[1], TRUE, nullptr);
    handler_of_watch = new TerminationHandler(std::move(handler));
    g_unix_fd_add_full(G_PRIORITY_HIGH, wake_pipe[0], G_IO_IN, on_wake, nullptr, nullptr);
    g_log_set_writer_func(write_log, nullptr, nullptr);

    // Installed last: a signal delivered from here on finds the pipe open and the watch in place.
    struct sigaction action {};
    action.sa_handler = on_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const auto& signal : watched)
        ::sigaction(signal.number, &action, nullptr);
}

} // namespace platform::shell
