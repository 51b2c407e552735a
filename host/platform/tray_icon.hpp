#pragma once
// The notification-area icon: one icon with a tooltip and a menu of text items and separators.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace tw {

struct TrayMenuEntry {
    enum class Kind { Item, Separator };
    Kind kind = Kind::Item;
    std::string id;     // items only
    std::string label;  // items only

    bool operator==(const TrayMenuEntry&) const = default;
};

using TrayMenu = std::vector<TrayMenuEntry>;

enum class TrayButton { Left, Right, Middle };

struct TrayIconEvent {
    enum class Kind { Click, DoubleClick, Enter, Move, Leave };
    Kind kind = Kind::Click;
    TrayButton button = TrayButton::Left;
    bool released = true;  // for Click: reported on release (true) or on press (false)
};

struct TrayIconSpec {
    std::string id;
    std::string tooltip;
    std::optional<std::filesystem::path> icon_file;  // the application's icon, when there is one
    TrayMenu menu;
};

using TrayMenuHandler = std::function<void(const std::string& menu_id)>;
using TrayIconHandler = std::function<void(const TrayIconEvent&)>;
// Whether a tray host really shows the icon now; told once when the icon is made (before create
// returns) and again on every change, e.g. when a tray starts or ends later.
using TrayPresenceHandler = std::function<void(bool shown)>;

class TrayIcon {
  public:
    virtual ~TrayIcon() = default;
    // Replaces the whole menu.
    virtual Status set_menu(const TrayMenu& menu) = 0;
};

// The shell's tray service. Icons live until the process ends and are found again by id. The
// menu opens on a right click only; the handlers run on the main thread.
class TrayIcons {
  public:
    virtual ~TrayIcons() = default;
    virtual Status create(const TrayIconSpec& spec, TrayMenuHandler on_menu,
                          TrayIconHandler on_icon, TrayPresenceHandler on_presence) = 0;
    virtual TrayIcon* find(const std::string& id) = 0;
};

}  // namespace tw
