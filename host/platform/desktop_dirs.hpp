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
    std::filesystem::path home;                        // "/" when no home folder is known
    std::filesystem::path data_home;                   // $XDG_DATA_HOME, else ~/.local/share
    std::filesystem::path config_home;                 // $XDG_CONFIG_HOME, else ~/.config
    std::optional<std::filesystem::path> runtime_dir;  // $XDG_RUNTIME_DIR, when set
    // False when XDG_DATA_HOME is unset and no home folder is known: data_home then stands on
    // "/" and nothing of the application's may be kept there.
    bool data_home_known = true;
};

// A variable that is unset, empty or not an absolute path counts as unset, as the convention
// says. `account_home` (the user database's home folder) is used when HOME is unset too; an
// empty or relative one counts as none.
DesktopDirs desktop_dirs(const EnvLookup& env,
                         const std::optional<std::filesystem::path>& account_home);

// The folders of the running process's environment, with the user database's home folder.
DesktopDirs desktop_dirs_from_environment();

// The application's local data folder, the one place of its reports, its start-hidden marker and
// its web views' storage: data_home joined with the identifier. None when data_home is unknown.
std::optional<std::filesystem::path> app_data_folder(const DesktopDirs& dirs,
                                                     std::string_view identifier);

// The value of one key ("XDG_DESKTOP_DIR") in the text of user-dirs.dirs: "$HOME/..." or an
// absolute path, in double quotes. Nothing when the key is missing or its value has another form.
std::optional<std::filesystem::path> user_dir_from_text(std::string_view text, std::string_view key,
                                                        const std::filesystem::path& home);

// XDG_DESKTOP_DIR from $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Desktop.
std::filesystem::path desktop_folder(const DesktopDirs& dirs);

}  // namespace tw
