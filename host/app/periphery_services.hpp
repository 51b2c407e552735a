#pragma once
// The desktop services behind the tray, links, notifications, shortcuts, badge, audio devices and
// idle time, as the command bodies reach them. Created once in run; main thread only.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/audio_devices.hpp"
#include "platform/desktop_dirs.hpp"
#include "platform/event_sink.hpp"
#include "platform/idle_source.hpp"
#include "platform/notifier.hpp"
#include "platform/own_process.hpp"
#include "platform/tray_icon.hpp"
#include "platform/window_icon.hpp"
#include "shell/desktop_shortcut.hpp"

namespace tw {

struct PeripheryServices {
    EventSink& events;
    TrayIcons& tray;
    Notifier& notifier;
    WindowIcons& window_icons;
    AudioDeviceSource& audio;
    IdleSource& idle;
    OwnProcess& process;
    ShortcutGuard& shortcut_guard;
    DesktopDirs dirs;
    // The application identifier, also the name of the launcher's icon in the icon theme.
    std::string identifier;
    std::optional<std::filesystem::path> launcher_icon;  // the launcher's icon file
    std::function<void(const std::string&)> warn;        // one line on standard error
};

}  // namespace tw
