#pragma once
// The tray menu's entries as the menus of the toolkit and of dbusmenu hold them; shared by the
// tray backends only.
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/tray_icon.hpp"

namespace tw {

// What an item's signal hands to the menu handler; lives as long as the item.
struct TrayMenuItemData {
    std::shared_ptr<TrayMenuHandler> handler;
    std::string id;
};

// Connects `callback` (whose last argument is the TrayMenuItemData) to the item's signal.
void connect_tray_menu_item(gpointer item, const char* signal, GCallback callback,
                            const std::shared_ptr<TrayMenuHandler>& handler, const std::string& id);

// A fresh GtkMenu for the entries, owned by the caller (one reference).
GtkWidget* build_gtk_menu(const TrayMenu& menu, const std::shared_ptr<TrayMenuHandler>& handler);

}  // namespace tw
