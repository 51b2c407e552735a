// A StatusNotifierWatcher for tests: owns org.kde.StatusNotifierWatcher on the session bus,
// prints "registered <service>" for each item that registers, and says whether a host shows the
// items (yes unless FAKE_NO_HOST is set). Lines on standard input change that as a tray host
// would by starting or ending: "host on", "host off". Prints "ready" once it owns its name.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// GDBus checks incoming calls and property reads against this description before the handlers run,
// so a method or property missing here never reaches them and an argument of another type is
// refused.
const char* kXml =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierItemUnregistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierHostRegistered'/>"
    "<signal name='StatusNotifierHostUnregistered'/>"
    "</interface></node>";

constexpr const char* kPath = "/StatusNotifierWatcher";
constexpr const char* kInterface = "org.kde.StatusNotifierWatcher";

// Set in main before anything can use it. The callbacks run from the main loop on one thread, so
// this state needs no lock.
GDBusConnection* bus = nullptr;
std::vector<std::string> items;
// Being set is what counts: even an empty FAKE_NO_HOST means no host.
bool host = std::getenv("FAKE_NO_HOST") == nullptr;

// The null destination broadcasts to whoever listens. `args` must be a tuple, or null for a signal
// without arguments; a floating one is taken over by the call.
void emit(const char* signal, GVariant* args) {
    g_dbus_connection_emit_signal(bus, nullptr, kPath, kInterface, signal, args, nullptr);
}

// Each call has to be answered once, or its sender waits until its timeout.
void handle(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
            GVariant* params, GDBusMethodInvocation* call, gpointer) {
    const std::string name = method;
    if (name == "RegisterStatusNotifierItem") {
        const gchar* service = nullptr;
        // "&s" borrows the text from `params`, so it is not freed here and is copied into `item`.
        g_variant_get(params, "(&s)", &service);
        // An item may name itself by bus name or by object path (then its sender counts).
        const std::string item = service[0] == '/' ? std::string(sender) + service : service;
        // From sender ":1.42", "/Item" is kept as ":1.42/Item", while "org.example.Tray" stays as
        // it is.
        items.push_back(item);
        std::printf("registered %s\n", item.c_str());
        std::fflush(stdout);
        g_dbus_method_invocation_return_value(call, nullptr);
        emit("StatusNotifierItemRegistered", g_variant_new("(s)", item.c_str()));
    } else {
        // A host that registers gets its reply, but `host` stays as the environment or standard
        // input set it.
        g_dbus_method_invocation_return_value(call, nullptr);
    }
}

GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                   GError**, gpointer) {
    const std::string p = name;
    if (p == "IsStatusNotifierHostRegistered")
        return g_variant_new_boolean(host);
    if (p == "ProtocolVersion")
        return g_variant_new_int32(0);
    // What remains after the two names above is the item list, so a property added to kXml needs
    // its own branch before this. The explicit type lets the builder end as a valid empty array
    // when nothing has registered.
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const std::string& item : items)
        g_variant_builder_add(&list, "s", item.c_str());
    return g_variant_builder_end(&list);
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer) {
    gchar* line = nullptr;
    // End of input or a read error removes this watch, while the main loop goes on serving the
    // bus.
    if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
        return G_SOURCE_REMOVE;
    }
    // g_strstrip trims the newline in place and returns the same pointer, so the string must be
    // copied before the line is freed.
    const std::string command = g_strstrip(line);
    g_free(line);
    if (command == "host on" || command == "host off") {
        // Changed before the signal goes out, so a client that reads the property on hearing it
        // gets the new value. The command is echoed last, after the signal was emitted.
        host = command == "host on";
        emit(host ? "StatusNotifierHostRegistered" : "StatusNotifierHostUnregistered", nullptr);
        std::printf("%s\n", command.c_str());
        std::fflush(stdout);
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
    GError* error = nullptr;
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        std::fprintf(stderr, "fake watcher: no session bus: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
    const GDBusInterfaceVTable vtable = {handle, property, nullptr, {}};
    // The object is in place before the name is asked for, so a client that sees the name appear
    // finds the interface there.
    g_dbus_connection_register_object(bus, kPath, info->interfaces[0], &vtable, nullptr, nullptr,
                                      nullptr);
    // Both callbacks come from the main loop, so "ready" is printed once that runs. The second
    // also covers losing the name later, and ends the process with 1.
    g_bus_own_name_on_connection(
        bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer) {
            std::printf("ready\n");
            std::fflush(stdout);
        },
        [](GDBusConnection*, const gchar*, gpointer) {
            std::fprintf(stderr, "fake watcher: the name is taken\n");
            std::exit(1);
        },
        nullptr, nullptr);
    GIOChannel* input = g_io_channel_unix_new(0);
    // G_IO_HUP wakes on_input when the other end closes, so that it can remove the watch.
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}
