// A notification server for tests: owns org.freedesktop.Notifications on the session bus, prints
// "notify <summary>|<body>|<actions>" for each notification, and, with FAKE_INVOKE set, invokes
// the notification's "default" action a moment later, as a click would. FAKE_CAPS lists the
// capabilities it claims (comma-separated; "actions,body,body-markup" when unset).
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// These signatures must agree with the format strings in handle(): Notify takes eight arguments
// unpacked there in this order and returns one "u", the id. main() registers the first interface
// found here.
const char* kXml =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' "
    "direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' "
    "direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
    "<signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
    "<signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>"
    "</interface></node>";

// Ids start at 1 because the notification protocol does not allow 0 as an id. Calls arrive through
// the one main loop, so no lock is needed.
guint32 next_id = 1;

// Carried by the delayed click to its timer callback, which deletes it. The bus pointer is
// borrowed; main() keeps that connection for the whole run.
struct Invoke {
    GDBusConnection* bus;
    guint32 id;
};

// Each branch answers its call exactly once, since returning a value also gives up the invocation
// object.
void handle(GDBusConnection* bus, const gchar*, const gchar*, const gchar*, const gchar* method,
            GVariant* params, GDBusMethodInvocation* call, gpointer) {
    const std::string name = method;
    if (name == "GetCapabilities") {
        const char* env = std::getenv("FAKE_CAPS");
        gchar** caps = g_strsplit(env != nullptr ? env : "actions,body,body-markup", ",", -1);
        g_dbus_method_invocation_return_value(call, g_variant_new("(^as)", caps));
        g_strfreev(caps);
    } else if (name == "GetServerInformation") {
        g_dbus_method_invocation_return_value(call,
                                              g_variant_new("(ssss)", "fake", "tests", "1", "1.2"));
    } else if (name == "CloseNotification") {
        g_dbus_method_invocation_return_value(call, nullptr);
    } else if (name == "Notify") {
        const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        guint32 replaces = 0;
        gint32 timeout = 0;
        GVariant* actions = nullptr;
        GVariant* hints = nullptr;
        // With "&" the strings are borrowed from params and must not be freed; with "@" actions
        // and hints arrive as references of our own, released below.
        g_variant_get(params, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body,
                      &actions, &hints, &timeout);
        std::string list;
        bool has_default = false;
        gsize n = 0;
        // Only the array is ours; the strings still belong to actions, so they are read before
        // actions is released.
        const gchar** items = g_variant_get_strv(actions, &n);
        for (gsize i = 0; i < n; ++i) {
            list += (i ? "," : "") + std::string(items[i]);
            // Actions alternate key and label, so only even positions are keys: in "open,default"
            // the word is a label at index 1 and does not count.
            has_default |= i % 2 == 0 && std::string(items[i]) == "default";
        }
        g_free(items);
        g_variant_unref(actions);
        g_variant_unref(hints);
        const guint32 id = next_id++;
        // Escaping turns a line break into a backslash and "n", so each notification stays on one
        // output line.
        gchar* s = g_strescape(summary, "");
        gchar* b = g_strescape(body, "");
        std::printf("notify %s|%s|%s\n", s, b, list.c_str());
        g_free(s);
        g_free(b);
        // Piped output is buffered, so without the flush a waiting test would not see the line
        // yet.
        std::fflush(stdout);
        // The id is returned before the timer is set, so the caller can know it by the time the
        // signal names it.
        g_dbus_method_invocation_return_value(call, g_variant_new("(u)", id));
        if (has_default && std::getenv("FAKE_INVOKE") != nullptr) {
            g_timeout_add(
                100,
                [](gpointer p) -> gboolean {
                    auto* inv = static_cast<Invoke*>(p);
                    // A null destination broadcasts the signal to whoever subscribed.
                    g_dbus_connection_emit_signal(
                        inv->bus, nullptr, "/org/freedesktop/Notifications",
                        "org.freedesktop.Notifications", "ActionInvoked",
                        g_variant_new("(us)", inv->id, "default"), nullptr);
                    delete inv;
                    // Removing the source makes the timer fire once; a second run would use the
                    // deleted Invoke.
                    return G_SOURCE_REMOVE;
                },
                new Invoke{bus, id});
        }
    }
}

}  // namespace

int main() {
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) {
        return 2;
    }
    static const GDBusInterfaceVTable vtable = {handle, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so a client that finds the name owned
    // also finds the methods.
    g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", info->interfaces[0],
                                      &vtable, nullptr, nullptr, nullptr);
    // "ready" is printed only once the name is held, so a test can wait for it. Failing to get the
    // name, or losing it later, ends the process with status 3, against 2 for no session bus.
    g_bus_own_name_on_connection(
        bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer) {
            std::printf("ready\n");
            std::fflush(stdout);
        },
        [](GDBusConnection*, const gchar*, gpointer) { std::exit(3); }, nullptr, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}
