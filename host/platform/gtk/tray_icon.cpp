#include "platform/gtk/tray_icon.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <string>

#include "platform/gtk/xembed_tray.hpp"

namespace tw {
namespace {

struct MenuItemData {
    std::shared_ptr<TrayMenuHandler> handler;
    std::string id;
};

// A fresh GtkMenu for the entries; item ids travel with the items.
GtkWidget* build_gtk_menu(const TrayMenu& menu, const std::shared_ptr<TrayMenuHandler>& handler) {
    GtkWidget* gtk_menu = gtk_menu_new();
    for (const TrayMenuEntry& entry : menu) {
        GtkWidget* item = entry.kind == TrayMenuEntry::Kind::Separator
                              ? gtk_separator_menu_item_new()
                              : gtk_menu_item_new_with_label(entry.label.c_str());
        if (entry.kind == TrayMenuEntry::Kind::Item) {
            auto* data = new MenuItemData{handler, entry.id};
            g_signal_connect_data(
                item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
                    auto* d = static_cast<MenuItemData*>(p);
                    (*d->handler)(d->id);
                }),
                data, [](gpointer p, GClosure*) { delete static_cast<MenuItemData*>(p); },
                GConnectFlags{});
        }
        gtk_widget_show(item);
        gtk_menu_shell_append(GTK_MENU_SHELL(gtk_menu), item);
    }
    g_object_ref_sink(gtk_menu);
    return gtk_menu;
}

class IndicatorIcon final : public TrayIcon {
  public:
    IndicatorIcon(const TrayIconSpec& spec, TrayMenuHandler on_menu)
        : handler_(std::make_shared<TrayMenuHandler>(std::move(on_menu))) {
        std::string icon = "application-x-executable";
        indicator_ = app_indicator_new(("tarnwick-" + spec.id).c_str(), icon.c_str(),
                                       APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
        if (spec.icon_file) {
            app_indicator_set_icon_theme_path(indicator_, spec.icon_file->parent_path().c_str());
            app_indicator_set_icon_full(indicator_, spec.icon_file->stem().c_str(),
                                        spec.tooltip.c_str());
        }
        app_indicator_set_title(indicator_, spec.tooltip.c_str());
        app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
        (void)set_menu(spec.menu);
    }
    ~IndicatorIcon() override {
        g_object_unref(indicator_);
        if (menu_ != nullptr) {
            g_object_unref(menu_);
        }
    }
    Status set_menu(const TrayMenu& menu) override {
        GtkWidget* fresh = build_gtk_menu(menu, handler_);
        app_indicator_set_menu(indicator_, GTK_MENU(fresh));
        if (menu_ != nullptr) {
            g_object_unref(menu_);
        }
        menu_ = fresh;
        return {};
    }

  private:
    std::shared_ptr<TrayMenuHandler> handler_;
    AppIndicator* indicator_ = nullptr;
    GtkWidget* menu_ = nullptr;
};

// GtkStatusIcon is deprecated, yet it is the only way into an XEmbed-only tray.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

TrayButton button_of(guint button) {
    return button == 1 ? TrayButton::Left : button == 3 ? TrayButton::Right : TrayButton::Middle;
}

class StatusIcon final : public TrayIcon {
  public:
    StatusIcon(const TrayIconSpec& spec, TrayMenuHandler on_menu, TrayIconHandler on_icon)
        : handler_(std::make_shared<TrayMenuHandler>(std::move(on_menu))),
          on_icon_(std::move(on_icon)) {
        icon_ = spec.icon_file ? gtk_status_icon_new_from_file(spec.icon_file->c_str())
                               : gtk_status_icon_new_from_icon_name("application-x-executable");
        gtk_status_icon_set_tooltip_text(icon_, spec.tooltip.c_str());
        gtk_status_icon_set_title(icon_, spec.tooltip.c_str());
        g_signal_connect(icon_, "button-press-event", G_CALLBACK(on_press), this);
        g_signal_connect(icon_, "button-release-event", G_CALLBACK(on_release), this);
        g_signal_connect(icon_, "popup-menu", G_CALLBACK(on_popup), this);
        gtk_status_icon_set_visible(icon_, TRUE);
        (void)set_menu(spec.menu);
    }
    ~StatusIcon() override {
        g_signal_handlers_disconnect_by_data(icon_, this);
        g_object_unref(icon_);
        if (menu_ != nullptr) {
            g_object_unref(menu_);
        }
    }
    Status set_menu(const TrayMenu& menu) override {
        GtkWidget* fresh = build_gtk_menu(menu, handler_);
        if (menu_ != nullptr) {
            g_object_unref(menu_);
        }
        menu_ = fresh;
        return {};
    }

  private:
    static gboolean on_press(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
        const bool twice = event->type == GDK_2BUTTON_PRESS;
        static_cast<StatusIcon*>(self)->on_icon_(
            TrayIconEvent{twice ? TrayIconEvent::Kind::DoubleClick : TrayIconEvent::Kind::Click,
                          button_of(event->button), false});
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
    GtkStatusIcon* icon_ = nullptr;
    GtkWidget* menu_ = nullptr;
};

G_GNUC_END_IGNORE_DEPRECATIONS

bool status_notifier_host_present() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) {
        return false;
    }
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
    if (status_notifier_host_present()) {
        return Backend::Indicator;
    }
    return xembed_tray_present() ? Backend::StatusIcon : Backend::Indicator;
}

Status GtkTrayIcons::create(const TrayIconSpec& spec, TrayMenuHandler on_menu,
                            TrayIconHandler on_icon) {
    if (icons_.contains(spec.id)) {
        return fail("a tray icon with the id `" + spec.id + "` already exists");
    }
    const Backend backend = backend_ == Backend::Auto ? detect_backend() : backend_;
    std::unique_ptr<TrayIcon> icon;
    if (backend == Backend::StatusIcon) {
        icon = std::make_unique<StatusIcon>(spec, std::move(on_menu), std::move(on_icon));
    } else {
        icon = std::make_unique<IndicatorIcon>(spec, std::move(on_menu));
    }
    icons_.emplace(spec.id, std::move(icon));
    return {};
}

TrayIcon* GtkTrayIcons::find(const std::string& id) {
    const auto it = icons_.find(id);
    return it == icons_.end() ? nullptr : it->second.get();
}

}  // namespace tw
