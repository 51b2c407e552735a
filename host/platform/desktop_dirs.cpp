/*
 * Works out per-user folders from variables read through a lookup function, so no real environment
 * is needed. The home folder is settled first because the data, config and desktop fallbacks are
 * built on it. The desktop folder then comes from a small parser for the user-dirs text, with a
 * fixed name below home when that yields nothing usable.
 */
#include "platform/desktop_dirs.hpp"

#include <fstream>
#include <sstream>

namespace tw {
namespace {

std::optional<std::filesystem::path> absolute_var(const EnvLookup& env, const char* name) {
    const auto value = env(name);
    if (!value || value->empty() || value->front() != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(*value);
}

// The double-quoted value with the shell escapes that xdg-user-dirs writes undone.
std::optional<std::string> unquote(std::string_view value) {
    // Text after the closing quote is ignored; a value without a closing quote gives nothing.
    if (value.size() < 2 || value.front() != '"') {
        return std::nullopt;
    }
    std::string out;
    for (std::size_t i = 1; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"') {
            return out;
        }
        // A backslash keeps the next character as it is, so an escaped quote does not end the
        // value.
        if (c == '\\' && i + 1 < value.size()) {
            out += value[++i];
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

}  // namespace

DesktopDirs desktop_dirs(const EnvLookup& env,
                         const std::optional<std::filesystem::path>& account_home) {
    DesktopDirs dirs;
    auto home = absolute_var(env, "HOME");
    if (!home && account_home && account_home->is_absolute()) {
        home = account_home;
    }
    dirs.home = home.value_or("/");
    const auto data_home = absolute_var(env, "XDG_DATA_HOME");
    dirs.data_home = data_home.value_or(dirs.home / ".local" / "share");
    // Tests the optional home and not dirs.home, which is always filled, if need be with "/".
    dirs.data_home_known = data_home || home;
    dirs.config_home = absolute_var(env, "XDG_CONFIG_HOME").value_or(dirs.home / ".config");
    dirs.runtime_dir = absolute_var(env, "XDG_RUNTIME_DIR");
    return dirs;
}

std::optional<std::filesystem::path> app_data_folder(const DesktopDirs& dirs,
                                                     std::string_view identifier) {
    if (!dirs.data_home_known) {
        return std::nullopt;
    }
    return dirs.data_home / identifier;
}

std::optional<std::filesystem::path> user_dir_from_text(std::string_view text, std::string_view key,
                                                        const std::filesystem::path& home) {
    // A later valid line replaces an earlier one, while a malformed one leaves the earlier result.
    std::optional<std::filesystem::path> found;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        std::string_view rest = line;
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
            rest.remove_prefix(1);
        }
        // The length check keeps the index in range, and the '=' right after the key rules out
        // longer keys that merely begin with it.
        if (rest.size() <= key.size() || !rest.starts_with(key) || rest[key.size()] != '=') {
            continue;
        }
        const auto value = unquote(rest.substr(key.size() + 1));
        if (!value) {
            continue;
        }
        if (value->starts_with("$HOME/")) {
            // Dropping the six characters of "$HOME/" leaves a relative rest; joining one with a
            // leading slash would discard home.
            found = home / value->substr(6);
        } else if (*value == "$HOME") {
            found = home;
        } else if (value->starts_with('/')) {
            found = std::filesystem::path(*value);
        }
    }
    return found;
}

std::filesystem::path desktop_folder(const DesktopDirs& dirs) {
    // A file that cannot be opened is no error and leads to the fallback.
    std::ifstream in(dirs.config_home / "user-dirs.dirs", std::ios::binary);
    if (in) {
        std::ostringstream text;
        text << in.rdbuf();
        // A desktop folder set to the home folder itself means "no desktop folder" by the
        // convention; the usual folder is used then.
        if (auto dir = user_dir_from_text(text.str(), "XDG_DESKTOP_DIR", dirs.home);
            dir && *dir != dirs.home) {
            return *dir;
        }
    }
    return dirs.home / "Desktop";
}

}  // namespace tw
