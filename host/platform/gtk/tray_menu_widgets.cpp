/*
 * Turns a list of tray entries into a GtkMenu whose items report their id to a shared handler.
 * Each connection owns a heap record of handler and id, which GTK passes to the callback and
 * deletes when the connection's closure goes.
 */
#include "platform/gtk/tray_menu_widgets.hpp"

namespace tw {

void connect_tray_menu_item(gpointer item, const char* signal, GCallback callback,
                            const std::shared_ptr<TrayMenuHandler>& handler,
                            const std::string& id) {
    g_signal_connect_data(
        item, signal, callback, new TrayMenuItemData{handler, id},
        [](gpointer data, GClosure*) { delete static_cast<TrayMenuItemData*>(data); },
        GConnectFlags{});
}

namespace {

void on_gtk_item(GtkMenuItem*, gpointer data) {
    auto* item = static_cast<TrayMenuItemData*>(data);
    (*item->handler)(item->id);
}

}  // namespace

GtkWidget* build_gtk_menu(const TrayMenu& menu, const std::shared_ptr<TrayMenuHandler>& handler) {
    GtkWidget* gtk_menu = gtk_menu_new();
    for (const TrayMenuEntry& entry : menu) {
        GtkWidget* item = entry.kind == TrayMenuEntry::Kind::Separator
                              ? gtk_separator_menu_item_new()
                              : gtk_menu_item_new_with_label(entry.label.c_str());
        // An entry that is neither Item nor Separator still shows its label, but choosing it calls
        // no handler.
        if (entry.kind == TrayMenuEntry::Kind::Item) {
            connect_tray_menu_item(item, "activate", G_CALLBACK(on_gtk_item), handler, entry.id);
        }
        gtk_widget_show(item);
        gtk_menu_shell_append(GTK_MENU_SHELL(gtk_menu), item);
    }
    // A new menu carries a floating reference; sinking it makes it the caller's own.
    g_object_ref_sink(gtk_menu);
    return gtk_menu;
}

}  // namespace tw
