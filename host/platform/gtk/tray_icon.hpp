#pragma once
// The tray through a StatusNotifierItem where a watcher for those runs, and through an XEmbed
// GtkStatusIcon where only such a tray exists. Without any tray host the item is still created:
// it registers once a watcher appears, and nothing fails meanwhile.
#include <map>
#include <memory>

#include "platform/tray_icon.hpp"

namespace tw {

class GtkTrayIcons final : public TrayIcons {
  public:
    enum class Backend { Auto, StatusNotifier, StatusIcon };
    explicit GtkTrayIcons(Backend backend = Backend::Auto);
    ~GtkTrayIcons() override;

    Status create(const TrayIconSpec& spec, TrayMenuHandler on_menu, TrayIconHandler on_icon,
                  TrayPresenceHandler on_presence) override;
    TrayIcon* find(const std::string& id) override;

    // Which kind of tray host the desktop offers now.
    static Backend detect_backend();

  private:
    Backend backend_;
    std::map<std::string, std::unique_ptr<TrayIcon>> icons_;
};

}  // namespace tw
