#pragma once
// A tray that keeps its icons in memory: the menus they were given, the handlers to call.
#include <map>
#include <string>

#include "platform/tray_icon.hpp"

namespace tw::testing {

class FakeTrayIcons final : public TrayIcons {
  public:
    struct Icon final : TrayIcon {
        TrayIconSpec spec;
        TrayMenuHandler on_menu;
        TrayIconHandler on_icon;
        TrayPresenceHandler on_presence;
        int menus_set = 0;  // set_menu calls after creation
        bool fail_set_menu = false;

        Status set_menu(const TrayMenu& menu) override {
            if (fail_set_menu) {
                return fail("menu refused");
            }
            spec.menu = menu;
            ++menus_set;
            return {};
        }
    };

    std::map<std::string, Icon> icons;
    bool fail_create = false;
    bool shown_at_creation = true;  // whether a tray host shows a new icon

    Status create(const TrayIconSpec& spec, TrayMenuHandler on_menu, TrayIconHandler on_icon,
                  TrayPresenceHandler on_presence) override {
        if (fail_create) {
            return fail("no icon");
        }
        Icon& icon = icons[spec.id];
        icon.spec = spec;
        icon.on_menu = std::move(on_menu);
        icon.on_icon = std::move(on_icon);
        icon.on_presence = std::move(on_presence);
        if (icon.on_presence)
            icon.on_presence(shown_at_creation);
        return {};
    }
    TrayIcon* find(const std::string& id) override {
        const auto it = icons.find(id);
        return it == icons.end() ? nullptr : &it->second;
    }
};

}  // namespace tw::testing
