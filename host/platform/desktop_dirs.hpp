#pragma once
// The per-user folders of the XDG base-directory and user-dirs conventions.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

struct DesktopDirs {
    std::filesystem::path home;
    std::filesystem::path data_home;                   // $XDG_DATA_HOME, else ~/.local/share
    std::filesystem::path config_home;                 // $XDG_CONFIG_HOME, else ~/.config
    std::optional<std::filesystem::path> runtime_dir;  // $XDG_RUNTIME_DIR, when set
};

// A variable that is unset, empty or not an absolute path counts as unset, as the convention
// says. `home` is used when HOME is unset too.
DesktopDirs desktop_dirs(const EnvLookup& env, const std::filesystem::path& fallback_home);

// The folders of the running process's environment.
DesktopDirs desktop_dirs_from_environment();

// The value of one key ("XDG_DESKTOP_DIR") in the text of user-dirs.dirs: "$HOME/..." or an
// absolute path, in double quotes. Nothing when the key is missing or its value has another form.
std::optional<std::filesystem::path> user_dir_from_text(std::string_view text, std::string_view key,
                                                        const std::filesystem::path& home);

// XDG_DESKTOP_DIR from $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Desktop.
std::filesystem::path desktop_folder(const DesktopDirs& dirs);

}  // namespace tw
