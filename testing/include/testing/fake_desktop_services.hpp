#pragma once
// In-memory stand-ins for the small desktop services: window icons, audio devices, idle time,
// the process's own command line and path, and the games guard of a shortcut.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_devices.hpp"
#include "platform/idle_source.hpp"
#include "platform/own_process.hpp"
#include "platform/window_icon.hpp"
#include "shell/desktop_shortcut.hpp"

namespace tw::testing {

class FakeWindowIcons final : public WindowIcons {
  public:
    std::map<std::string, std::optional<RgbaImage>> badges;  // nullopt: cleared
    std::vector<std::string> log;

    Status set_badge(const std::string& label, const RgbaImage& badge) override {
        log.push_back("set:" + label);
        badges[label] = badge;
        return {};
    }
    Status clear_badge(const std::string& label) override {
        log.push_back("clear:" + label);
        badges[label] = std::nullopt;
        return {};
    }
};

class FakeAudioSource final : public AudioDeviceSource {
  public:
    Result<std::vector<AudioDevice>> listed = std::vector<AudioDevice>{};
    Result<std::vector<AudioDevice>> list() override { return listed; }
};

class FakeIdleSource final : public IdleSource {
  public:
    std::optional<InputTicks> ticks;
    std::optional<InputTicks> last_input() override { return ticks; }
};

class FakeOwnProcess final : public OwnProcess {
  public:
    std::vector<std::string> args{"/opt/tarnwick/tarnwick-launcher"};
    Result<std::filesystem::path> path = std::filesystem::path("/opt/tarnwick/tarnwick-launcher");
    std::vector<std::string> command_line() override { return args; }
    Result<std::filesystem::path> program_path() override { return path; }
};

// Installed games by id; anything else is refused with the not-installed text.
class FakeShortcutGuard final : public ShortcutGuard {
  public:
    std::map<std::string, std::filesystem::path> installed;
    Result<std::filesystem::path> check_shortcut(const std::string& game) override {
        const auto it = installed.find(game);
        if (it == installed.end()) {
            return fail("This game is not installed on this PC.");
        }
        return it->second;
    }
};

}  // namespace tw::testing
