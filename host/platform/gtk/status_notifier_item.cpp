/*
 * Puts a tray icon on the session bus as an object whose properties a tray host reads and whose
 * methods it calls for clicks, with the menu served beside it by a dbusmenu server. The
 * constructor exports object and menu, claims a bus name, registers with the watcher by blocking
 * calls and reports the outcome. Only then does it listen for host signals and for watchers coming
 * and going, which are handled by asynchronous calls on the main loop. Both paths store what they
 * learn in `watcher` and `host`, from which report() works out whether the icon is shown.
 * Callbacks hold a raw pointer to State, so the destructor has to cut them off before State goes.
 */
#include "platform/gtk/status_notifier_item.hpp"

#include <gtk/gtk.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <string>

#include "platform/gtk/tray_menu_widgets.hpp"

namespace tw {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
// This also bounds the blocking calls made during construction. A watcher that owns its name but
// does not answer the registration costs one such wait, since register_now() gives up at the first
// failure.
constexpr int kCallTimeoutMs = 2000;
constexpr const char* kFallbackIcon = "application-x-executable";

// GDBus checks incoming calls against this description before it runs the callbacks, so a property
// needs both an entry here and a branch in State::property(), with the same type in both.
constexpr const char* kItemXml =
    "<node><interface name='org.kde.StatusNotifierItem'>"
    "<property name='Category' type='s' access='read'/>"
    "<property name='Id' type='s' access='read'/>"
    "<property name='Title' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='WindowId' type='i' access='read'/>"
    "<property name='IconName' type='s' access='read'/>"
    "<property name='IconThemePath' type='s' access='read'/>"
    "<property name='IconPixmap' type='a(iiay)' access='read'/>"
    "<property name='OverlayIconName' type='s' access='read'/>"
    "<property name='OverlayIconPixmap' type='a(iiay)' access='read'/>"
    "<property name='AttentionIconName' type='s' access='read'/>"
    "<property name='AttentionIconPixmap' type='a(iiay)' access='read'/>"
    "<property name='AttentionMovieName' type='s' access='read'/>"
    "<property name='ToolTip' type='(sa(iiay)ss)' access='read'/>"
    "<property name='ItemIsMenu' type='b' access='read'/>"
    "<property name='Menu' type='o' access='read'/>"
    "<method name='ContextMenu'><arg type='i' direction='in'/><arg type='i' direction='in'/>"
    "</method>"
    "<method name='Activate'><arg type='i' direction='in'/><arg type='i' direction='in'/>"
    "</method>"
    "<method name='SecondaryActivate'><arg type='i' direction='in'/>"
    "<arg type='i' direction='in'/></method>"
    "<method name='Scroll'><arg type='i' direction='in'/><arg type='s' direction='in'/></method>"
    "<signal name='NewTitle'/><signal name='NewIcon'/><signal name='NewAttentionIcon'/>"
    "<signal name='NewOverlayIcon'/><signal name='NewToolTip'/>"
    "<signal name='NewStatus'><arg type='s'/></signal>"
    "</interface></node>";

// Each item of the process gets a bus name of its own, as the watcher expects.
std::string next_item_name() {
    // Incremented before use and shared by all items: in process 4242 the names end in "-4242-1",
    // then "-4242-2". A number is not handed out again after its item is gone.
    static std::atomic<int> counter{0};
    return "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" +
           std::to_string(++counter);
}

// dbusmenu reads "_" as the mark of an access key: a game called "A_B" must show as written.
std::string dbusmenu_label(const std::string& label) {
    std::string out;
    for (const char c : label) {
        out += c;
        // Doubling is the escape for a literal underscore: "A_B" goes out as "A__B".
        if (c == '_')
            out += '_';
    }
    return out;
}

void on_dbusmenu_item(DbusmenuMenuitem*, guint, gpointer data) {
    auto* item = static_cast<TrayMenuItemData*>(data);
    (*item->handler)(item->id);
}

// Builds a flat menu under a root that carries no label and serves only as the container. The
// caller owns the returned reference. Each clickable entry is connected with the shared handler
// and its own id, so one callback serves them all; separators get no callback.
DbusmenuMenuitem* build_dbusmenu(const TrayMenu& menu,
                                 const std::shared_ptr<TrayMenuHandler>& handler) {
    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    for (const TrayMenuEntry& entry : menu) {
        DbusmenuMenuitem* item = dbusmenu_menuitem_new();
        if (entry.kind == TrayMenuEntry::Kind::Separator) {
            dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
        } else {
            dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL,
                                           dbusmenu_label(entry.label).c_str());
            connect_tray_menu_item(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                                   G_CALLBACK(on_dbusmenu_item), handler, entry.id);
        }
        dbusmenu_menuitem_child_append(root, item);
        // The root holds its own reference after the append, so the one from creation is given up
        // here and the children live as long as the root.
        g_object_unref(item);
    }
    return root;
}

// The watcher's answer to IsStatusNotifierHostRegistered, taken (and freed). A watcher that
// cannot say whether a host runs is taken to have one.
bool host_from_answer(GVariant* answer) {
    if (answer == nullptr)
        return true;
    // Stays true if the property comes back with a type other than boolean, the same benefit of
    // the doubt as for a failed call.
    bool host = true;
    GVariant* value = nullptr;
    // Unboxing yields a new reference to the inner value, so both it and the outer answer are
    // released below.
    g_variant_get(answer, "(v)", &value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
        host = g_variant_get_boolean(value) != FALSE;
    g_variant_unref(value);
    g_variant_unref(answer);
    return host;
}

// Tells the one failure after which a callback must not touch State: the destructor cancels
// pending calls, and their callbacks still run once State is gone. A null error means the call
// succeeded.
bool cancelled(GError* error) {
    return error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

}  // namespace

// Lives on the heap behind the item's unique_ptr, so its address stays fixed while GDBus holds it
// as callback data.
struct StatusNotifierItem::State {
    TrayIconSpec spec;
    // Shared, because every menu built from the spec, over dbusmenu or as a popup, refers to this
    // same handler, also after set_menu() has replaced the entries.
    std::shared_ptr<TrayMenuHandler> on_menu;
    TrayIconHandler on_icon;
    TrayPresenceHandler on_presence;

    GDBusConnection* bus = nullptr;
    GDBusNodeInfo* info = nullptr;
    // Created even when there is no bus, so the destructor can cancel and release it without a
    // check.
    GCancellable* cancel = g_cancellable_new();
    std::string name;
    // Decides whether the item registers at all and whether the destructor has a name to release.
    bool name_owned = false;
    // Zero in this and the following ids means nothing was registered, which is how the destructor
    // knows what to undo after an early return of the constructor.
    guint object_id = 0;
    guint watch_id = 0;
    guint host_added = 0, host_removed = 0;
    DbusmenuServer* menu_server = nullptr;
    GtkWidget* popup = nullptr;  // for hosts that ask through ContextMenu instead of dbusmenu

    std::string watcher;  // the unique name of the watcher this item is registered with
    bool host = false;    // the watcher says a host shows its items
    // Empty until the first report, so the first answer is delivered even when it is false.
    std::optional<bool> reported;

    // Tells the presence handler about changes only. Being registered is not enough: with a
    // watcher but no host nothing draws the icon, so both conditions must hold.
    void report() {
        const bool shown = !watcher.empty() && host;
        if (reported != shown) {
            // Stored before the handler runs, so a report made from inside the handler does not
            // deliver the same answer again.
            reported = shown;
            if (on_presence)
                on_presence(shown);
        }
    }

    // The host gets the icon as a name plus a folder to search: "/opt/x/tray.png" becomes the name
    // "tray" here and the theme path "/opt/x" below. Without a file the fallback name goes with an
    // empty path.
    std::string icon_name() const {
        return spec.icon_file ? spec.icon_file->stem().string() : kFallbackIcon;
    }
    std::string icon_theme_path() const {
        return spec.icon_file ? spec.icon_file->parent_path().string() : "";
    }

    GVariant* property(const std::string& name) const;
    void call(const std::string& method);
    bool claim_name();
    void register_now();
    void register_later(const std::string& owner);
    void read_host_later();
    void pop_up_menu();
};

// Builds a new value from the current spec at each read. Null means an unknown name, which
// on_get_property() turns into a D-Bus error.
GVariant* StatusNotifierItem::State::property(const std::string& name) const {
    const auto no_pixmaps = [] {
        // The element type is given explicitly because an empty array has no element to infer it
        // from.
        return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
    };
    if (name == "Category")
        return g_variant_new_string("ApplicationStatus");
    if (name == "Id")
        return g_variant_new_string(("tarnwick-" + spec.id).c_str());
    if (name == "Title")
        return g_variant_new_string(spec.tooltip.c_str());
    if (name == "Status")
        return g_variant_new_string("Active");
    if (name == "WindowId")
        return g_variant_new_int32(0);
    if (name == "IconName")
        return g_variant_new_string(icon_name().c_str());
    if (name == "IconThemePath")
        return g_variant_new_string(icon_theme_path().c_str());
    if (name == "IconPixmap" || name == "OverlayIconPixmap" || name == "AttentionIconPixmap")
        return no_pixmaps();
    if (name == "OverlayIconName" || name == "AttentionIconName" || name == "AttentionMovieName")
        return g_variant_new_string("");
    if (name == "ToolTip") {
        // The order follows the declared type (sa(iiay)ss): icon name, pixmaps, title, text. The
        // tooltip goes in as the title, at index 2, and the text stays empty.
        GVariant* parts[] = {g_variant_new_string(""), no_pixmaps(),
                             g_variant_new_string(spec.tooltip.c_str()), g_variant_new_string("")};
        return g_variant_new_tuple(parts, 4);
    }
    if (name == "ItemIsMenu")
        return g_variant_new_boolean(FALSE);  // a left click is the item's own, not the menu's
    // Declared as type 'o', so it must be an object path value and not a plain string.
    if (name == "Menu")
        return g_variant_new_object_path(kMenuPath);
    return nullptr;
}

// Maps the host's method calls to the handlers. Names without a branch here, such as Scroll, are
// accepted and have no effect.
void StatusNotifierItem::State::call(const std::string& method) {
    if (method == "Activate") {
        // A host reports a whole click with one call, so a single event marked as released stands
        // for it.
        on_icon(TrayIconEvent{TrayIconEvent::Kind::Click, TrayButton::Left, true});
    } else if (method == "SecondaryActivate") {
        on_icon(TrayIconEvent{TrayIconEvent::Kind::Click, TrayButton::Middle, true});
    } else if (method == "ContextMenu") {
        pop_up_menu();
    }
}

// A host that does not read the dbusmenu object asks the item to show its menu itself.
void StatusNotifierItem::State::pop_up_menu() {
    // The item works on the bus without a display, but a GTK menu cannot be shown without one.
    if (gdk_display_get_default() == nullptr)
        return;
    // The popup call returns while the menu is still open, so the widget is kept until the next
    // request or the destructor. It is rebuilt each time and thus follows the latest set_menu().
    if (popup != nullptr)
        g_object_unref(popup);
    popup = build_gtk_menu(spec.menu, on_menu);
    gtk_menu_popup_at_pointer(GTK_MENU(popup), nullptr);
}

bool StatusNotifierItem::State::claim_name() {
    // With the first flag the bus refuses a name that is already taken instead of queueing for it.
    // Only the answer 1 counts as success; a failed call leaves `result` at 0 and so returns
    // false.
    constexpr guint32 kDoNotQueue = 4, kPrimaryOwner = 1;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
    guint32 result = 0;
    if (reply != nullptr) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
    }
    return result == kPrimaryOwner;
}

// At creation the answer is waited for, so the set-up knows at once whether a tray shows the
// icon; later registrations answer on the main loop.
void StatusNotifierItem::State::register_now() {
    // The owner is looked up before registering so that `watcher` holds a unique name to compare
    // with later. If the watcher is replaced between the two calls, the name noted here is the old
    // one, and on_watcher_appeared() registers again.
    GVariant* owner = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetNameOwner", g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(s)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
    if (owner == nullptr)
        return;
    const gchar* unique = nullptr;
    g_variant_get(owner, "(&s)", &unique);
    // "&s" only borrows the text from the reply, so it is copied before the reply is released.
    const std::string watcher_owner = unique;
    g_variant_unref(owner);
    GVariant* registered = g_dbus_connection_call_sync(
        bus, kWatcherName, kWatcherPath, kWatcherInterface, "RegisterStatusNotifierItem",
        g_variant_new("(s)", name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
        nullptr, nullptr);
    // Leaves `watcher` empty, which makes the following report() say that the icon is not shown.
    if (registered == nullptr)
        return;
    g_variant_unref(registered);
    watcher = watcher_owner;
    host = host_from_answer(g_dbus_connection_call_sync(
        bus, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kWatcherInterface, "IsStatusNotifierHostRegistered"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr));
}

// Carries the owner that was current when the call was sent, so that the reply is credited to that
// watcher.
struct Registration {
    StatusNotifierItem::State* state;
    std::string owner;
};

// Notes the new watcher only once it has accepted the item, then asks it about its host. The
// report comes at the end of that second call.
void StatusNotifierItem::State::register_later(const std::string& owner) {
    g_dbus_connection_call(
        bus, kWatcherName, kWatcherPath, kWatcherInterface, "RegisterStatusNotifierItem",
        g_variant_new("(s)", name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancel,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Taken over before any check, so it is freed on every path, including the cancelled
            // one.
            std::unique_ptr<Registration> registration(static_cast<Registration*>(data));
            GError* error = nullptr;
            GVariant* reply =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            // State may already be destroyed here, so this return has to come before
            // registration->state is used.
            if (cancelled(error)) {
                g_error_free(error);
                return;
            }
            State& state = *registration->state;
            if (reply == nullptr) {
                g_error_free(error);
                return;  // this watcher would not take the item: nothing shows it
            }
            g_variant_unref(reply);
            state.watcher = registration->owner;
            // No report yet: `host` may still hold what a former watcher said.
            state.read_host_later();
        },
        new Registration{this, owner});
}

void StatusNotifierItem::State::read_host_later() {
    g_dbus_connection_call(
        bus, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kWatcherInterface, "IsStatusNotifierHostRegistered"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, cancel,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            GVariant* reply =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (cancelled(error)) {
                g_error_free(error);
                return;
            }
            if (error != nullptr)
                g_error_free(error);
            // Used only after the cancelled case has returned. On other errors `reply` is null and
            // counts as "has a host", yet report() still says false if the watcher has vanished
            // meanwhile and cleared `watcher`.
            auto* state = static_cast<State*>(data);
            state->host = host_from_answer(reply);
            state->report();
        },
        this);
}

namespace {

// The call's arguments are not read: a popup opens at the pointer, not at coordinates sent by the
// host. The declared methods have no results, so an empty reply suits them all.
void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
               GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
    auto* state = static_cast<StatusNotifierItem::State*>(data);
    // Answered first: the handler may run a nested loop (a popped-up menu).
    g_dbus_method_invocation_return_value(invocation, nullptr);
    state->call(method);
}

GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* name, GError** error, gpointer data) {
    GVariant* value = static_cast<StatusNotifierItem::State*>(data)->property(name);
    if (value == nullptr) {
        // GDBus expects an error to be set whenever a getter returns null.
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    }
    return value;
}

// There is no setter because every property is declared read-only.
const GDBusInterfaceVTable kItemVTable = {on_method, on_get_property, nullptr, {}};

void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
    auto* state = static_cast<StatusNotifierItem::State*>(data);
    // The watch also announces a watcher that was already running. If register_now() noted ":1.5"
    // and the owner is ":1.5", nothing is done; a new owner ":1.9" leads to a new registration.
    if (state->watcher != owner)
        state->register_later(owner);
}

// Also runs when no watcher exists at the start; report() then finds the answer unchanged and
// stays silent. `host` keeps its old value, which does not count while `watcher` is empty.
void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* state = static_cast<StatusNotifierItem::State*>(data);
    state->watcher.clear();
    state->report();
}

void on_host_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                    GVariant*, gpointer data) {
    auto* state = static_cast<StatusNotifierItem::State*>(data);
    // Before a registration succeeds the signal can be ignored, since the host state is read
    // afterwards anyway.
    if (state->watcher.empty())
        return;
    if (std::string_view(signal) == "StatusNotifierHostRegistered") {
        state->host = true;
        state->report();
    } else {
        state->read_host_later();  // another host may still run
    }
}

}  // namespace

// The presence handler is called before the constructor returns, so what it uses must be ready by
// then. Without a bus or a name the constructor stops early, and the fields left null or zero tell
// the destructor and set_menu() what is absent.
StatusNotifierItem::StatusNotifierItem(const TrayIconSpec& spec, TrayMenuHandler on_menu,
                                       TrayIconHandler on_icon, TrayPresenceHandler on_presence)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.spec = spec;
    s.on_menu = std::make_shared<TrayMenuHandler>(std::move(on_menu));
    s.on_icon = std::move(on_icon);
    s.on_presence = std::move(on_presence);
    s.name = next_item_name();
    s.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (s.bus == nullptr) {
        s.report();  // no session bus: no tray can show the icon
        return;
    }
    s.info = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
    // Object and menu are exported before the item registers, so a host that reacts at once finds
    // both.
    s.object_id = g_dbus_connection_register_object(s.bus, kItemPath, s.info->interfaces[0],
                                                    &kItemVTable, &s, nullptr, nullptr);
    // Must exist before set_menu(), which only stores the entries while there is no server.
    s.menu_server = dbusmenu_server_new(kMenuPath);
    (void)set_menu(spec.menu);
    s.name_owned = s.claim_name();
    if (s.name_owned) {
        s.register_now();
    }
    s.report();
    if (!s.name_owned) {
        return;
    }
    const auto subscribe = [&s](const char* signal) {
        return g_dbus_connection_signal_subscribe(s.bus, kWatcherName, kWatcherInterface, signal,
                                                  kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                  on_host_signal, &s, nullptr);
    };
    s.host_added = subscribe("StatusNotifierHostRegistered");
    s.host_removed = subscribe("StatusNotifierHostUnregistered");
    // Started last: its callbacks come from the main loop, when register_now() has already filled
    // `watcher`.
    s.watch_id =
        g_bus_watch_name_on_connection(s.bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       on_watcher_appeared, on_watcher_vanished, &s, nullptr);
}

StatusNotifierItem::~StatusNotifierItem() {
    State& s = *state_;
    // Comes first, so that replies still under way are seen as cancelled and leave State alone.
    g_cancellable_cancel(s.cancel);
    if (s.watch_id != 0)
        g_bus_unwatch_name(s.watch_id);
    for (const guint id : {s.host_added, s.host_removed}) {
        if (id != 0)
            g_dbus_connection_signal_unsubscribe(s.bus, id);
    }
    if (s.object_id != 0)
        g_dbus_connection_unregister_object(s.bus, s.object_id);
    if (s.name_owned) {
        // The session connection is shared and outlives the item, so the name would otherwise stay
        // taken. No callback is passed, since nothing is left to receive an answer.
        g_dbus_connection_call(s.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "ReleaseName",
                               g_variant_new("(s)", s.name.c_str()), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    }
    g_clear_object(&s.menu_server);
    if (s.popup != nullptr)
        g_object_unref(s.popup);
    if (s.info != nullptr)
        g_dbus_node_info_unref(s.info);
    // Dropped only after the calls above that need the connection.
    g_clear_object(&s.bus);
    g_object_unref(s.cancel);
}

// Keeps a copy for pop_up_menu() and hands the dbusmenu server a complete new tree. Without a bus
// only the copy is updated, and the call still succeeds.
Status StatusNotifierItem::set_menu(const TrayMenu& menu) {
    State& s = *state_;
    s.spec.menu = menu;
    if (s.menu_server != nullptr) {
        DbusmenuMenuitem* root = build_dbusmenu(menu, s.on_menu);
        dbusmenu_server_set_root(s.menu_server, root);
        g_object_unref(root);
    }
    return {};
}

}  // namespace tw
