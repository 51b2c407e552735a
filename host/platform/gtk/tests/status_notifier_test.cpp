/*
 * Runs the tray icon against a private bus daemon, with a watcher program as a child process and a
 * tray host played by a second connection in the test process. The item and that host share the
 * default main context, so waiting goes through eventually(), which keeps the context running; a
 * blocking call to the item would stop the very loop that has to answer it. The handlers write
 * into Heard, and the tests compare its lists with what the host and the watcher did. One test
 * creates the icon after the watcher, the other before it, which covers the blocking and the
 * asynchronous registration.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/tray_icon.hpp"
#include "testing/child_process.hpp"

namespace tw {
namespace {

using testing::ChildProcess;

// One session bus for the whole test program: the process's shared connection to it lives as
// long as the process, and would end the process if the bus went first.
class PrivateSessionBus : public ::testing::Environment {
  public:
    // Must run before anything asks for the session bus: the address is read from the environment
    // when the shared connection is first made.
    void SetUp() override {
        // Without forking, the daemon remains the very process that was started, and it writes its
        // address to standard output, where line() picks it up.
        daemon_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"});
        const std::string address = daemon_->line();
        ASSERT_NE(address.find("unix:"), std::string::npos) << address;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        ::unsetenv("DISPLAY");  // the StatusNotifier side needs none
    }
    void TearDown() override {
        // The shared connection ends the process when its bus goes; here the bus goes last.
        if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            g_dbus_connection_set_exit_on_close(bus, FALSE);
            g_object_unref(bus);
        }
    }

  private:
    // Kept past TearDown(), so the daemon is still there while exit-on-close is being switched
    // off.
    std::unique_ptr<ChildProcess> daemon_;
};

// Registered during static initialisation, before the tests are run. GoogleTest takes ownership of
// the environment.
const auto* const kBus = ::testing::AddGlobalTestEnvironment(new PrivateSessionBus);

std::string watcher_program() {
    return std::string(TW_BINARY_DIR) + "/testing/tw_fake_status_notifier_watcher";
}

// Runs the main loop until the condition holds, for up to 20 s.
template <class F>
bool eventually(F condition) {
    // The condition is tested first, so one that already holds returns without running the loop.
    // It may be called many times and must allow for that.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Handles what is ready without blocking. A blocking iteration could sleep past the
        // deadline, because output from a child process does not wake the main context. The short
        // sleep below keeps the wait from spinning.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// What a tray host does, from a connection of its own. Calls are answered on this process's
// main loop (the item lives there), so they never block it.
class TrayHost {
  public:
    TrayHost() {
        // A separate connection makes the calls pass through the daemon as those of another
        // program would. Connecting may block, since the daemon runs in its own process.
        bus_ = g_dbus_connection_new_for_address_sync(
            std::getenv("DBUS_SESSION_BUS_ADDRESS"),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }
    ~TrayHost() { g_object_unref(bus_); }

    // The reply, or null with the error's text in `error`.
    GVariant* call(const std::string& service, const char* path, const char* interface,
                   const char* method, GVariant* args, std::string* error = nullptr) {
        // Lives on the stack although the callback writes to it later. That holds because the call
        // times out after 5 s, well within the 20 s that eventually() waits.
        struct Wait {
            bool done = false;
            GVariant* reply = nullptr;
            std::string error;
        } wait;
        g_dbus_connection_call(
            bus_, service.c_str(), path, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE,
            5000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* w = static_cast<Wait*>(data);
                GError* e = nullptr;
                w->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &e);
                if (e != nullptr) {
                    w->error = e->message;
                    g_error_free(e);
                }
                w->done = true;
            },
            &wait);
        EXPECT_TRUE(eventually([&] { return wait.done; }));
        if (error != nullptr)
            *error = wait.error;
        // The caller owns the reply and has to release it.
        return wait.reply;
    }

    // Removes the outer variant and returns the inner value, owned by the caller, or null if the
    // read failed.
    GVariant* property(const std::string& service, const char* name) {
        GVariant* reply = call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                               "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
        if (reply == nullptr)
            return nullptr;
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        g_variant_unref(reply);
        return value;
    }

    struct Row {
        int id;
        std::string type;  // "separator" or empty
        std::string label;
    };
    // The menu's top level as dbusmenu serves it; retried while the menu is not yet exported.
    std::vector<Row> menu(const std::string& service) {
        GVariant* reply = nullptr;
        eventually([&] {
            // Asks for everything below the root: parent 0, depth -1 for no limit, and an empty
            // name list for all properties. A failed try returns null, so there is nothing to
            // release before the next one.
            reply = call(service, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                         g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
            return reply != nullptr;
        });
        std::vector<Row> rows;
        if (reply == nullptr)
            return rows;
        // The reply is a revision followed by the layout, and the layout is an id, its properties
        // and its children. Hence index 1 here and index 2 below.
        GVariant* layout = g_variant_get_child_value(reply, 1);
        GVariant* children = g_variant_get_child_value(layout, 2);
        for (gsize i = 0; i < g_variant_n_children(children); ++i) {
            GVariant* boxed = g_variant_get_child_value(children, i);
            GVariant* child = g_variant_get_variant(boxed);
            Row row{};
            GVariant* props = nullptr;
            g_variant_get(child, "(i@a{sv}@av)", &row.id, &props, nullptr);
            // The lookups only borrow text from `props`, so it is copied into the row before
            // `props` is released. A missing property leaves its field empty.
            const gchar* text = nullptr;
            if (g_variant_lookup(props, "type", "&s", &text))
                row.type = text;
            if (g_variant_lookup(props, "label", "&s", &text))
                row.label = text;
            rows.push_back(row);
            g_variant_unref(props);
            g_variant_unref(child);
            g_variant_unref(boxed);
        }
        g_variant_unref(children);
        g_variant_unref(layout);
        g_variant_unref(reply);
        return rows;
    }

    // The reply does not prove that the handler has run, so the tests wait for the id to appear in
    // Heard. The last two arguments are the event's data and timestamp, both zero here.
    void click(const std::string& service, int id) {
        GVariant* reply = call(service, "/MenuBar", "com.canonical.dbusmenu", "Event",
                               g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
        if (reply != nullptr)
            g_variant_unref(reply);
    }

  private:
    GDBusConnection* bus_ = nullptr;
};

// Releases the value and accepts null, so a property read can be passed in directly. Anything but
// a string or an object path becomes a marker text that shows up in the failed comparison.
std::string text_of(GVariant* value) {
    std::string text = value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)
                           ? g_variant_get_string(value, nullptr)
                           : "<not a string>";
    if (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))
        text = g_variant_get_string(value, nullptr);
    if (value != nullptr)
        g_variant_unref(value);
    return text;
}

// What the handlers were told.
struct Heard {
    std::vector<std::string> menu_ids;
    std::vector<TrayIconEvent> icon_events;
    std::vector<bool> presence;
};

// An empty id makes a separator, so {"", ""} stands for a dividing line.
TrayMenu menu_of(std::vector<std::pair<std::string, std::string>> items) {
    TrayMenu menu;
    for (auto& [id, label] : items) {
        menu.push_back(id.empty() ? TrayMenuEntry{TrayMenuEntry::Kind::Separator, {}, {}}
                                  : TrayMenuEntry{TrayMenuEntry::Kind::Item, id, label});
    }
    return menu;
}

// The handlers keep a reference to `heard`, which therefore has to outlive the tray; the tests
// declare it first so that it is destroyed last. No icon file is given, so the item falls back to
// its default icon name.
Status create_icon(GtkTrayIcons& tray, Heard& heard, TrayMenu menu) {
    return tray.create(
        TrayIconSpec{"main", "Tarnwick", std::nullopt, std::move(menu)},
        [&heard](const std::string& id) { heard.menu_ids.push_back(id); },
        [&heard](const TrayIconEvent& e) { heard.icon_events.push_back(e); },
        [&heard](bool shown) { heard.presence.push_back(shown); });
}

// The watcher's next line, read while this process's main loop runs (the item registers from
// it).
std::string next_line(ChildProcess& watcher) {
    std::string line = "<timeout>";
    eventually([&] {
        // A timeout of zero only polls. Waiting inside line() would stop the main loop, and with
        // it the registration that the line is to announce.
        line = watcher.line(std::chrono::milliseconds(0));
        return line != "<timeout>";
    });
    return line;
}

// Returns the bus name after the prefix. Any other line comes back in angle brackets, so the
// caller's check fails and its text shows what arrived.
std::string registered_service(ChildProcess& watcher) {
    const std::string line = next_line(watcher);
    const std::string prefix = "registered ";
    return line.starts_with(prefix) ? line.substr(prefix.size()) : "<" + line + ">";
}

// The watcher is ready before the icon exists, so the blocking registration in the constructor is
// the one tested here.
TEST(StatusNotifierTray, AHostSeesATooltippedItemWhoseClicksAreItsOwnAndWhoseMenuIsServed) {
    ChildProcess watcher({watcher_program()});
    ASSERT_EQ(watcher.line(), "ready");
    Heard heard;
    GtkTrayIcons tray;
    ASSERT_TRUE(create_icon(
        tray, heard, menu_of({{"open", "Open Tarnwick"}, {"", ""}, {"quit", "Exit Tarnwick"}})));
    // Known at once: the set-up decides about the first window right after.
    EXPECT_EQ(heard.presence, std::vector<bool>{true});
    const std::string service = registered_service(watcher);
    ASSERT_TRUE(service.starts_with("org.kde.StatusNotifierItem-")) << service;

    TrayHost host;
    GVariant* is_menu = host.property(service, "ItemIsMenu");
    ASSERT_NE(is_menu, nullptr);
    EXPECT_FALSE(g_variant_get_boolean(is_menu));
    g_variant_unref(is_menu);
    GVariant* tooltip = host.property(service, "ToolTip");
    ASSERT_NE(tooltip, nullptr);
    const gchar* title = nullptr;
    // Index 2 is the title in the tuple of icon name, pixmaps, title and text.
    g_variant_get_child(tooltip, 2, "&s", &title);
    EXPECT_STREQ(title, "Tarnwick");
    g_variant_unref(tooltip);
    EXPECT_EQ(text_of(host.property(service, "Title")), "Tarnwick");
    EXPECT_EQ(text_of(host.property(service, "Status")), "Active");
    EXPECT_EQ(text_of(host.property(service, "IconName")), "application-x-executable");
    EXPECT_EQ(text_of(host.property(service, "Menu")), "/MenuBar");

    // A left click is Activate, a middle click SecondaryActivate.
    for (const char* method : {"Activate", "SecondaryActivate"}) {
        GVariant* reply = host.call(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                    method, g_variant_new("(ii)", 10, 10));
        ASSERT_NE(reply, nullptr) << method;
        g_variant_unref(reply);
    }
    // Needs no further wait: the item sends its reply and calls the handler within one main loop
    // callback, so the reply cannot be seen here before the handler has run.
    ASSERT_EQ(heard.icon_events.size(), 2u);
    EXPECT_EQ(heard.icon_events[0].kind, TrayIconEvent::Kind::Click);
    EXPECT_EQ(heard.icon_events[0].button, TrayButton::Left);
    EXPECT_TRUE(heard.icon_events[0].released);
    EXPECT_EQ(heard.icon_events[1].button, TrayButton::Middle);
    EXPECT_TRUE(heard.menu_ids.empty());

    // The menu a right click opens, and its items' clicks.
    auto rows = host.menu(service);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].label, "Open Tarnwick");
    EXPECT_EQ(rows[1].type, "separator");
    EXPECT_EQ(rows[2].label, "Exit Tarnwick");
    host.click(service, rows[2].id);
    EXPECT_TRUE(eventually([&] { return heard.menu_ids == std::vector<std::string>{"quit"}; }));

    // A new menu replaces the old; a "_" in a name stays a "_", not an access key.
    ASSERT_TRUE(tray.find("main")->set_menu(menu_of({{"game:7", "Hero_Quest"}, {"quit", "Exit"}})));
    // The host receives the escaped form with two underscores, which stands for one on screen.
    // `rows` is refilled on each try, so the click below uses an id from the new menu.
    EXPECT_TRUE(eventually([&] {
        rows = host.menu(service);
        return rows.size() == 2 && rows[0].label == "Hero__Quest";
    }));
    host.click(service, rows[0].id);
    EXPECT_TRUE(eventually([&] { return heard.menu_ids.size() == 2; }));
    EXPECT_EQ(heard.menu_ids.back(), "game:7");
    // Clicks on menu entries must not count as clicks on the icon, so the two from before are
    // still the only ones.
    EXPECT_TRUE(heard.icon_events.size() == 2);
}

// The icon exists before any watcher, so each registration here goes through the asynchronous path
// and needs the main loop to run.
TEST(StatusNotifierTray, ShownOnlyWhileAWatcherWithAHostIsThere) {
    Heard heard;
    GtkTrayIcons tray;
    ASSERT_TRUE(create_icon(tray, heard, menu_of({{"open", "Open Tarnwick"}})));
    EXPECT_EQ(heard.presence, std::vector<bool>{false});  // no watcher yet: no tray shows it

    {
        ChildProcess watcher({watcher_program()});
        ASSERT_EQ(watcher.line(), "ready");
        EXPECT_TRUE(registered_service(watcher).starts_with("org.kde.StatusNotifierItem-"));
        EXPECT_TRUE(eventually([&] { return heard.presence.back(); }));
    }  // the tray ends
    // The end of the watcher process frees its bus name, which the item notices through its name
    // watch.
    EXPECT_TRUE(eventually([&] { return !heard.presence.back(); }));

    // This watcher takes the item but has no host at first. The item's answer stays false, so the
    // handler hears nothing until "host on".
    ChildProcess bare({watcher_program()}, {{"FAKE_NO_HOST", "1"}});
    ASSERT_EQ(bare.line(), "ready");
    EXPECT_TRUE(registered_service(bare).starts_with("org.kde.StatusNotifierItem-"));
    bare.say("host on");
    ASSERT_EQ(next_line(bare), "host on");
    EXPECT_TRUE(eventually([&] { return heard.presence.back(); }));
    bare.say("host off");
    // Once the host is gone the item reads the property again instead of trusting the signal
    // alone, so false arrives only after another round trip.
    ASSERT_EQ(next_line(bare), "host off");
    EXPECT_TRUE(eventually([&] { return !heard.presence.back(); }));
    // The entries are: no watcher, first watcher with a host, that watcher gone, host on, host
    // off. Registering with the watcher without a host adds none, because only changes are
    // reported.
    EXPECT_EQ(heard.presence, (std::vector<bool>{false, true, false, true, false}));
}

}  // namespace
}  // namespace tw
