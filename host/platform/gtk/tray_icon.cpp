/*
 * Puts tray icons on a GTK desktop through one of two backends and keeps them by id. `create`
 * refuses a taken id, settles the backend, builds the icon with the caller's handlers moved into
 * it and stores it; `find` then lends out a pointer that the map still owns. With `Auto` the
 * desktop is probed on each `create`, over D-Bus first and then for an XEmbed tray. The
 * GtkStatusIcon backend turns GTK signals into click, menu and presence callbacks.
 */
#include "platform/gtk/tray_icon.hpp"

#include <gtk/gtk.h>

#include <string>

#include "platform/gtk/status_notifier_item.hpp"
#include "platform/gtk/tray_menu_widgets.hpp"
#include "platform/gtk/xembed_tray.hpp"

namespace tw {
namespace {

// GtkStatusIcon is deprecated, yet it is the only way into an XEmbed-only tray.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

TrayButton button_of(guint button) {
    // Buttons other than 1 and 3 all count as Middle: 2 does, and so would 8.
    return button == 1 ? TrayButton::Left : button == 3 ? TrayButton::Right : TrayButton::Middle;
}

class StatusIcon final : public TrayIcon {
  public:
    StatusIcon(const TrayIconSpec& spec, TrayMenuHandler on_menu, TrayIconHandler on_icon,
               TrayPresenceHandler on_presence)
        : handler_(std::make_shared<TrayMenuHandler>(std::move(on_menu))),
          on_icon_(std::move(on_icon)),
          on_presence_(std::move(on_presence)) {
        icon_ = spec.icon_file ? gtk_status_icon_new_from_file(spec.icon_file->c_str())
                               : gtk_status_icon_new_from_icon_name("application-x-executable");
        gtk_status_icon_set_tooltip_text(icon_, spec.tooltip.c_str());
        gtk_status_icon_set_title(icon_, spec.tooltip.c_str());
        g_signal_connect(icon_, "button-press-event", G_CALLBACK(on_press), this);
        g_signal_connect(icon_, "button-release-event", G_CALLBACK(on_release), this);
        g_signal_connect(icon_, "popup-menu", G_CALLBACK(on_popup), this);
        g_signal_connect(icon_, "notify::embedded", G_CALLBACK(on_embedded), this);
        gtk_status_icon_set_visible(icon_, TRUE);
        (void)set_menu(spec.menu);
        // The tray that made this backend the choice docks the icon a moment later.
        report(true);
    }
    ~StatusIcon() override {
        // The handlers hold a bare `this`, and the unref frees the icon only if nothing else holds
        // it. Disconnecting first keeps a late signal from reaching a destroyed object.
        g_signal_handlers_disconnect_by_data(icon_, this);
        g_object_unref(icon_);
        if (menu_ != nullptr) {
            g_object_unref(menu_);
        }
    }
    // Replaces the whole menu rather than editing it. Old and new items share `handler_`, so an
    // old item that GTK still holds can call it. `menu_` keeps the one reference build_gtk_menu
    // hands over.
    Status set_menu(const TrayMenu& menu) override {
        GtkWidget* fresh = build_gtk_menu(menu, handler_);
        if (menu_ != nullptr) {
            g_object_unref(menu_);
        }
        menu_ = fresh;
        return {};
    }

  private:
    // `shown_` starts empty, which differs from both true and false, so the first report goes
    // through and later only changes do. After the constructor's true, the docking (true again) is
    // silent and a lost tray (false) is passed on.
    void report(bool shown) {
        if (shown != shown_ && on_presence_) {
            shown_ = shown;
            on_presence_(shown);
        }
    }
    static void on_embedded(GtkStatusIcon* icon, GParamSpec*, gpointer self) {
        static_cast<StatusIcon*>(self)->report(gtk_status_icon_is_embedded(icon) != FALSE);
    }
    static gboolean on_press(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
        // GDK sends a double click as two ordinary presses followed by GDK_2BUTTON_PRESS, so the
        // handler gets Click, Click and then DoubleClick.
        const bool twice = event->type == GDK_2BUTTON_PRESS;
        static_cast<StatusIcon*>(self)->on_icon_(
            TrayIconEvent{twice ? TrayIconEvent::Kind::DoubleClick : TrayIconEvent::Kind::Click,
                          button_of(event->button), false});
        // FALSE leaves the press unhandled, so GTK goes on to emit popup-menu for a right click;
        // TRUE would keep the menu shut.
        return FALSE;
    }
    static gboolean on_release(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
        static_cast<StatusIcon*>(self)->on_icon_(
            TrayIconEvent{TrayIconEvent::Kind::Click, button_of(event->button), true});
        return FALSE;
    }
    // The menu opens on the right button only; the left button is the icon handler's.
    static void on_popup(GtkStatusIcon* icon, guint button, guint time, gpointer self) {
        auto* me = static_cast<StatusIcon*>(self);
        gtk_menu_popup(GTK_MENU(me->menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon,
                       button, time);
    }

    std::shared_ptr<TrayMenuHandler> handler_;
    TrayIconHandler on_icon_;
    TrayPresenceHandler on_presence_;
    GtkStatusIcon* icon_ = nullptr;
    GtkWidget* menu_ = nullptr;
    std::optional<bool> shown_;
};

G_GNUC_END_IGNORE_DEPRECATIONS

bool status_notifier_watcher_present() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) {
        return false;
    }
    // Asking for the owner does not start a watcher. The call blocks for at most 500 ms; an error
    // or time-out leaves `reply` null and `owned` FALSE, which counts as no watcher.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
        G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 500, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply != nullptr) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return owned != FALSE;
}

}  // namespace

GtkTrayIcons::GtkTrayIcons(Backend backend) : backend_(backend) {}
GtkTrayIcons::~GtkTrayIcons() = default;

GtkTrayIcons::Backend GtkTrayIcons::detect_backend() {
    // A watcher wins even when an XEmbed tray is there too.
    if (status_notifier_watcher_present()) {
        return Backend::StatusNotifier;
    }
    return xembed_tray_present() ? Backend::StatusIcon : Backend::StatusNotifier;
}

Status GtkTrayIcons::create(const TrayIconSpec& spec, TrayMenuHandler on_menu,
                            TrayIconHandler on_icon, TrayPresenceHandler on_presence) {
    // Checked before the handlers are moved and an icon appears; `emplace` on a taken id would
    // just drop the new icon.
    if (icons_.contains(spec.id)) {
        return fail("a tray icon with the id `" + spec.id + "` already exists");
    }
    const Backend backend = backend_ == Backend::Auto ? detect_backend() : backend_;
    std::unique_ptr<TrayIcon> icon;
    if (backend == Backend::StatusIcon) {
        // The constructor already reports presence, before the icon is in `icons_`, so a `find`
        // for this id from within that callback still gives null.
        icon = std::make_unique<StatusIcon>(spec, std::move(on_menu), std::move(on_icon),
                                            std::move(on_presence));
    } else {
        icon = std::make_unique<StatusNotifierItem>(spec, std::move(on_menu), std::move(on_icon),
                                                    std::move(on_presence));
    }
    icons_.emplace(spec.id, std::move(icon));
    return {};
}

TrayIcon* GtkTrayIcons::find(const std::string& id) {
    const auto it = icons_.find(id);
    return it == icons_.end() ? nullptr : it->second.get();
}

}  // namespace tw
