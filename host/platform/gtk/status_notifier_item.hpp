#pragma once
// The tray icon as a StatusNotifierItem on the session bus, spoken directly over GDBus: the item
// is not a menu (a left click activates it, a right click opens its menu), carries a tooltip,
// and serves its menu through dbusmenu. It registers with the StatusNotifierWatcher whenever one
// appears and tells its presence handler whether a tray host shows it now.
#include <memory>

#include "platform/tray_icon.hpp"

namespace tw {

class StatusNotifierItem final : public TrayIcon {
  public:
    StatusNotifierItem(const TrayIconSpec& spec, TrayMenuHandler on_menu, TrayIconHandler on_icon,
                       TrayPresenceHandler on_presence);
    ~StatusNotifierItem() override;
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    Status set_menu(const TrayMenu& menu) override;

    struct State;

  private:
    std::unique_ptr<State> state_;
};

}  // namespace tw
