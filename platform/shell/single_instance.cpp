/*
 * Keeps one copy of an application in charge per session bus by owning a bus name derived from its
 * identifier. claim_single_instance() registers an object, requests the name, and either becomes
 * the primary or sends its arguments, working directory and activation token to the copy that owns
 * it. In the primary, calls arrive on a guard thread, which parses them and posts the callback to
 * the main thread. The Primary object links the two threads and is not freed once the guard thread
 * runs. When no bus can be reached, the program runs unguarded instead of failing.
 */
#include "shell/single_instance.h"

#include "shell/session_bus.h"
#include "tasks/task_runtime.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <unistd.h>

namespace platform::shell {

namespace {

constexpr const char* kMethod = "HandOver";
constexpr const char* kTokenKey = "activation-token";
// The primary answers from its own bus thread, so only a broken owner makes
// a later copy wait this long.
constexpr int kHandOverTimeoutMs = 10'000;
// RequestName reply codes of the bus daemon.
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;
// A request flag, not a reply code, despite the equal value. Without it a losing copy would wait
// in the name's queue and could become its owner later.
constexpr guint32 kDoNotQueue = 4;

// State behind the registered object. GDBus and the guard thread hold its raw address, so it lives
// on the heap and must outlast both.
struct Primary {
    explicit Primary(HandOverCallback callback) : on_hand_over(std::move(callback)) {}

    GObjectPtr<GDBusConnection> connection;
    // Created before the guard thread exists, so that registration can bind to it; calls wait
    // until that thread runs it.
    const GMainContextPtr context{g_main_context_new()};
    HandOverCallback on_hand_over;
};

// Splits the kernel's NUL-terminated argument list. Empty arguments survive: "app\0\0x\0" gives
// "app", "" and "x", and the final NUL adds no extra entry. The result is empty when the file
// cannot be read.
std::vector<std::string> own_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t end = all.find('\0', start);
        // If the last argument has no NUL, the oversized length is clamped by substr() to the end
        // of the text.
        arguments.push_back(all.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return arguments;
}

// getcwd() with a null buffer allocates the result itself, which is freed here. A failure, for
// example after the directory was deleted, gives an empty string.
std::string own_working_directory() {
    GMallocPtr<char> cwd(getcwd(nullptr, 0));
    return cwd ? std::string(cwd.get()) : std::string();
}

std::optional<std::string> own_activation_token() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const char* value = g_getenv(name);
        // The token is later sent as a D-Bus string, which must be valid UTF-8; an unusable value
        // falls through to the next source.
        if (value && *value && g_utf8_validate(value, -1, nullptr))
            return std::string(value);
    }
    // GDK takes DESKTOP_STARTUP_ID out of the environment when it opens an
    // X11 display, and keeps it.
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display)) {
        const char* id = gdk_x11_display_get_startup_notification_id(display);
        if (id && *id && g_utf8_validate(id, -1, nullptr))
            return std::string(id);
    }
    return std::nullopt;
}

// Unpacks what hand_over_parameters() packs. The iterator, the "^ay" string and the "@a{sv}" value
// are owned by this function and go to smart pointers at once.
HandOver parse_hand_over(GVariant* parameters) {
    HandOver hand_over;
    GVariantIter* raw_arguments = nullptr;
    char* raw_cwd = nullptr;
    GVariant* raw_platform_data = nullptr;
    g_variant_get(parameters, "(aay^ay@a{sv})", &raw_arguments, &raw_cwd, &raw_platform_data);
    const GVariantIterPtr arguments(raw_arguments);
    const GMallocPtr<char> cwd(raw_cwd);
    const GVariantPtr platform_data(raw_platform_data);
    // "^&ay" and "&s" lend pointers into the variant, so the text is copied into hand_over before
    // the variant is released.
    const char* argument = nullptr;
    while (g_variant_iter_next(arguments.get(), "^&ay", &argument))
        hand_over.arguments.emplace_back(argument);
    hand_over.working_directory = cwd.get();
    const char* token = nullptr;
    if (g_variant_lookup(platform_data.get(), kTokenKey, "&s", &token) && *token)
        hand_over.activation_token = token;
    return hand_over;
}

// Runs on the guard thread. GDBus checks the arguments against the declared interface before
// calling, so parse_hand_over() can rely on their types.
void on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user_data) {
    auto* primary = static_cast<Primary*>(user_data);
    if (g_strcmp0(method, kMethod) != 0) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                              "unknown method %s", method);
        return;
    }
    auto hand_over = std::make_shared<HandOver>(parse_hand_over(parameters));
    // Capturing the raw pointer is sound because this context is dispatched only by the guard
    // thread, and the primary is not freed once that thread has started.
    tasks::post_to_main([primary, hand_over] {
        if (primary->on_hand_over)
            primary->on_hand_over(*hand_over);
    });
    // The reply is empty and carries no result from the callback; it tells the later copy that its
    // data was taken over.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable kVTable = {on_method_call, nullptr, nullptr, {}};

// Exports the one-method object on the connection and returns its registration id, which is needed
// to unregister it.
Result<guint> register_guard_object(GDBusConnection* connection, const InstanceBusNames& names,
                                    Primary* primary) {
    const std::string xml = "<node><interface name='" + names.interface_name + "'><method name='" + kMethod +
                            "'><arg type='aay' name='arguments' direction='in'/>"
                            "<arg type='ay' name='working_directory' direction='in'/>"
                            "<arg type='a{sv}' name='platform_data' direction='in'/>"
                            "</method></interface></node>";
    GError* raw_error = nullptr;
    const GDBusNodeInfoPtr node(g_dbus_node_info_new_for_xml(xml.c_str(), &raw_error));
    GErrorPtr error(raw_error);
    if (!node)
        return fail(bus_error(error.get()));
    // Calls are dispatched in the thread-default context at registration, so
    // they reach the guard's own thread, not the main loop.
    g_main_context_push_thread_default(primary->context.get());
    // GDBus takes its own reference to the interface description, so `node` may be freed on
    // return. An id of 0 means failure.
    const guint id = g_dbus_connection_register_object(
        connection, names.object_path.c_str(), node->interfaces[0], &kVTable, primary, nullptr, &raw_error);
    g_main_context_pop_thread_default(primary->context.get());
    error.reset(raw_error);
    if (id == 0)
        return fail(bus_error(error.get()));
    return id;
}

// Returns the daemon's reply code. A name held by another connection is no error here: it gives a
// code other than the two owner codes, and the claim loop then calls that owner.
Result<guint32> request_name(GDBusConnection* connection, const std::string& bus_name) {
    GError* raw_error = nullptr;
    const GVariantPtr reply(g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", bus_name.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        -1, nullptr, &raw_error));
    GErrorPtr error(raw_error);
    if (!reply)
        return fail(bus_error(error.get()));
    guint32 code = 0;
    g_variant_get(reply.get(), "(u)", &code);
    return code;
}

// Returns a floating variant that the D-Bus call consumes. Arguments and directory travel as byte
// strings because Linux does not require them to be UTF-8.
GVariant* hand_over_parameters() {
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("aay"));
    for (const auto& argument : own_arguments())
        g_variant_builder_add_value(&arguments, g_variant_new_bytestring(argument.c_str()));
    GVariantBuilder platform_data;
    g_variant_builder_init(&platform_data, G_VARIANT_TYPE("a{sv}"));
    if (const auto token = own_activation_token())
        g_variant_builder_add(&platform_data, "{sv}", kTokenKey, g_variant_new_string(token->c_str()));
    return g_variant_new("(aay@ay@a{sv})", &arguments,
                         g_variant_new_bytestring(own_working_directory().c_str()),
                         g_variant_builder_end(&platform_data));
}

// OwnerGone means the name lost its owner before the call arrived, so claiming it again can
// succeed.
enum class CallOutcome { Delivered, OwnerGone };

// Auto-start is off so that the bus launches nothing for an absent owner and reports the absence
// instead. That becomes OwnerGone; other failures, a timeout included, are errors.
Result<CallOutcome> call_primary(GDBusConnection* connection, const InstanceBusNames& names) {
    GError* raw_error = nullptr;
    const GVariantPtr reply(g_dbus_connection_call_sync(
        connection, names.bus_name.c_str(), names.object_path.c_str(), names.interface_name.c_str(), kMethod,
        hand_over_parameters(), G_VARIANT_TYPE("()"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kHandOverTimeoutMs,
        nullptr, &raw_error));
    GErrorPtr error(raw_error);
    if (reply)
        return CallOutcome::Delivered;
    if (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
        g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN))
        return CallOutcome::OwnerGone;
    return fail(Error("could not hand over to the running copy: " + bus_error(error.get()).message()));
}

// A copy running this way owns no name, so later copies cannot find it.
InstanceRole run_independently(const std::string& reason) {
    std::fprintf(stderr, "single instance: no session bus (%s); running on its own\n", reason.c_str());
    return InstanceRole::Independent;
}

// Nothing here quits the loop, so the thread serves calls until the process ends, and `primary`
// must stay alive as long.
Result<void> start_guard_thread(Primary* primary) {
    return tasks::spawn("single-instance", [primary] {
        g_main_context_push_thread_default(primary->context.get());
        GMainLoopPtr loop(g_main_loop_new(primary->context.get(), FALSE));
        g_main_loop_run(loop.get());
    });
}

} // namespace

// "org.my-app.Tool" gives the bus name "org.my-app.Tool.SingleInstance", the interface
// "org.my_app.Tool.SingleInstance" and the path "/org/my_app/Tool/SingleInstance". Names without a
// dot and unique names such as ":1.5" are refused.
Result<InstanceBusNames> instance_bus_names(std::string_view identifier) {
    const std::string dotted(identifier);
    if (dotted.empty() || dotted.find('.') == std::string::npos || !g_dbus_is_name(dotted.c_str()) ||
        g_dbus_is_unique_name(dotted.c_str()))
        return fail(Error("not a usable application identifier: \"" + dotted + "\""));
    InstanceBusNames names;
    names.bus_name = dotted + ".SingleInstance";
    // Object paths and interface names allow no '-', which bus names do.
    std::string plain = names.bus_name;
    std::replace(plain.begin(), plain.end(), '-', '_');
    names.interface_name = plain;
    names.object_path = "/" + plain;
    std::replace(names.object_path.begin(), names.object_path.end(), '.', '/');
    // The suffix can break a valid identifier: 250 characters pass the first check, but 15 more
    // exceed the D-Bus limit of 255.
    if (!g_dbus_is_name(names.bus_name.c_str()) || !g_dbus_is_interface_name(names.interface_name.c_str()) ||
        !g_variant_is_object_path(names.object_path.c_str()))
        return fail(Error("not a usable application identifier: \"" + dotted + "\""));
    return names;
}

// A bad identifier or a failed registration is an error, while an unreachable bus gives
// Independent.
Result<InstanceRole> claim_single_instance(std::string_view identifier, HandOverCallback on_hand_over) {
    auto names = instance_bus_names(identifier);
    if (!names)
        return fail(names.take_error());
    auto connection = connect_session_bus();
    if (!connection)
        return run_independently(connection.error().message());

    // The primary lives as long as the process: its name must stay owned and
    // answered until exit.
    auto primary = std::make_unique<Primary>(std::move(on_hand_over));
    // The object must answer before the name is owned, or a copy started at
    // the same moment could call an owner that does not listen yet.
    auto registration = register_guard_object(connection->get(), *names, primary.get());
    if (!registration)
        return fail(registration.take_error());
    // Every exit without ownership must unregister the object first, because GDBus still holds the
    // address of `primary`, which is freed on return.
    const auto abandon = [&] { g_dbus_connection_unregister_object(connection->get(), *registration); };

    // Each round requests the name and, if another copy has it, calls that copy. Only OwnerGone
    // leads to another round, at most three in all.
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto reply = request_name(connection->get(), names->bus_name);
        if (!reply) {
            abandon();
            return run_independently(reply.error().message());
        }
        if (*reply == kPrimaryOwner || *reply == kAlreadyOwner) {
            primary->connection = std::move(*connection);
            if (auto started = start_guard_thread(primary.get()); !started) {
                // The connection has moved into `primary`, so abandon(), which reads the old
                // variable, cannot be used here.
                g_dbus_connection_unregister_object(primary->connection.get(), *registration);
                return fail(Error("single instance: " + started.error().message()));
            }
            // Answers hand-overs from the guard thread until the process ends.
            (void)primary.release();
            return InstanceRole::Primary;
        }
        auto outcome = call_primary(connection->get(), *names);
        if (!outcome || *outcome == CallOutcome::Delivered) {
            abandon();
            if (!outcome)
                return fail(outcome.take_error());
            return InstanceRole::HandedOver;
        }
        // The running copy quit between our request and the call: claim again.
    }
    abandon();
    return fail(Error("could not hand over to the running copy: the name changed owners too often"));
}

} // namespace platform::shell
