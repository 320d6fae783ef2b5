// A small program around the single-instance guard for the tests:
//   guard_probe claim IDENTIFIER MARKER [arguments...]
//     claims the guard, prints its role, and as primary appends one line per
//     hand-over to MARKER; runs until SIGTERM.
//   guard_probe squat IDENTIFIER
//     owns the guard's bus name without answering calls to it.
#include "shell/session_bus.h"
#include "shell/single_instance.h"
#include "tasks/task_runtime.h"

#include <glib-unix.h>

#include <cstdio>
#include <cstring>
#include <fstream>

using namespace platform;

namespace {

GMainLoop* loop = nullptr;

// Installed before the role is printed, so that a test may end the probe as
// soon as it has read it.
void quit_on_sigterm() {
    loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(
        SIGTERM,
        [](gpointer data) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(data));
            return G_SOURCE_REMOVE;
        },
        loop);
}

int run_loop_until_terminated() {
    g_main_loop_run(loop);
    return 0;
}

int claim(const char* identifier, std::string marker) {
    auto role = shell::claim_single_instance(identifier, [marker](const shell::HandOver& hand_over) {
        std::ofstream out(marker, std::ios::app);
        out << "main=" << tasks::on_main_thread() << "\ttoken=" << hand_over.activation_token.value_or("-")
            << "\tcwd=" << hand_over.working_directory << "\targs=";
        for (const auto& argument : hand_over.arguments)
            out << argument << '|';
        out << '\n';
    });
    if (!role) {
        std::fprintf(stderr, "error: %s\n", role.error().message().c_str());
        return 101;
    }
    switch (*role) {
    case shell::InstanceRole::HandedOver:
        std::puts("handed-over");
        return 0;
    case shell::InstanceRole::Primary:
        std::puts("primary");
        break;
    case shell::InstanceRole::Independent:
        std::puts("independent");
        break;
    }
    std::fflush(stdout);
    return run_loop_until_terminated();
}

int squat(const char* identifier) {
    auto names = shell::instance_bus_names(identifier);
    auto connection = shell::connect_session_bus();
    if (!names || !connection)
        return 2;
    GVariant* reply = g_dbus_connection_call_sync(
        connection->get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", names->bus_name.c_str(), 4u), nullptr, G_DBUS_CALL_FLAGS_NONE,
        -1, nullptr, nullptr);
    if (!reply)
        return 3;
    g_variant_unref(reply);
    std::puts("owned");
    std::fflush(stdout);
    return run_loop_until_terminated();
}

} // namespace

int main(int argc, char** argv) {
    quit_on_sigterm();
    if (argc >= 4 && std::strcmp(argv[1], "claim") == 0)
        return claim(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "squat") == 0)
        return squat(argv[2]);
    std::fprintf(stderr, "usage: guard_probe claim IDENTIFIER MARKER [arguments...] | squat IDENTIFIER\n");
    return 2;
}
