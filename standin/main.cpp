// The stand-in local service: a small HTTP/1.1 server with the health
// answer, a page and export downloads, plus behaviour switches for tests and
// benchmarks (see README.md).

#include "bind_address.h"
#include "output.h"
#include "output_flood.h"
#include "standin_options.h"
#include "standin_server.h"

#include <glib.h>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

using standin::StandinOptions;

// Sequences that are not UTF-8: a lone continuation byte, a byte that never
// occurs, and a lead byte followed by ASCII.
constexpr std::string_view not_utf8_line = "not utf-8: \x80\xff \xc3( end\n";

struct Service {
    StandinOptions options;
    platform::SocketAddress address;
    std::unique_ptr<standin::StandinServer> server;
};

[[noreturn]] void fail_start(const std::string& message) {
    standin::write_stderr("quarn stand-in: " + message + "\n");
    _exit(1);
}

void write_startup_output(const StandinOptions& options) {
    if (options.startup_stdout)
        standin::write_stdout(*options.startup_stdout + "\n");
    if (options.startup_stderr)
        standin::write_stderr(*options.startup_stderr + "\n");
    using standin::NotUtf8Target;
    if (options.not_utf8 == NotUtf8Target::Stdout || options.not_utf8 == NotUtf8Target::Both)
        standin::write_stdout(not_utf8_line);
    if (options.not_utf8 == NotUtf8Target::Stderr || options.not_utf8 == NotUtf8Target::Both)
        standin::write_stderr(not_utf8_line);
}

[[noreturn]] void exit_with_last_line(const StandinOptions& options) {
    if (options.last_line)
        standin::write_stdout(*options.last_line);
    // At once, whatever the flood thread or a download is doing.
    _exit(options.exit_code);
}

gboolean exit_now(gpointer data) {
    exit_with_last_line(static_cast<Service*>(data)->options);
}

gboolean start_listening(gpointer data) {
    auto& service = *static_cast<Service*>(data);
    service.server = std::make_unique<standin::StandinServer>(service.options.health, service.options.page);
    auto bound = service.server->listen(service.address);
    if (!bound)
        fail_start("cannot listen on " + service.address.text() + ": " + bound.error().message());
    standin::write_stdout("quarn stand-in listening on http://" + bound->text() + "/\n");
    if (service.options.flood_lines > 0)
        standin::OutputFlood::start(service.options.flood_lines, service.options.flood_delay);
    if (service.options.flood_unterminated_bytes > 0)
        standin::OutputFlood::start_unterminated(service.options.flood_unterminated_bytes,
                                                 service.options.flood_delay);
    return G_SOURCE_REMOVE;
}

guint as_interval(std::chrono::milliseconds time) {
    return static_cast<guint>(time.count());
}

} // namespace

int main() {
    // A reader that went away must not end the server; the writes just fail.
    std::signal(SIGPIPE, SIG_IGN);

    auto address = standin::configured_bind_address();
    if (!address)
        fail_start("configuration error: " + address.error().message());
    auto options = StandinOptions::from_environment();
    if (!options)
        fail_start(options.error().message());

    Service service{std::move(*options), *address, nullptr};
    write_startup_output(service.options);
    // A last line without a time means: say it and go, without listening.
    if (service.options.last_line && !service.options.exit_after)
        exit_with_last_line(service.options);

    // Added first, so that listening comes first when both are due at once.
    g_timeout_add(as_interval(service.options.listen_delay), start_listening, &service);
    if (service.options.exit_after)
        g_timeout_add(as_interval(*service.options.exit_after), exit_now, &service);

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return 0;
}
