/*
 * Keeps the autostart entry in step with the setting. set_autostart reads the present file into an
 * AutostartEntry, works out the wanted one and writes, hides or deletes the file only if something
 * has to change. The file itself is the only state, so the user's disabled mark has to be carried
 * over from what was read each time.
 */
#include "shell/autostart.hpp"

#include <cerrno>
#include <cstdio>

#include "common/os_error.hpp"
#include "platform/text_files.hpp"
#include "shell/desktop_entry.hpp"

namespace tw {
namespace {

constexpr const char* kDisabledKey = "X-GNOME-Autostart-enabled";

struct AutostartEntry {
    std::string exec;
    bool user_disabled = false;
    bool hidden = false;

    bool operator==(const AutostartEntry&) const = default;
};

std::optional<AutostartEntry> read_entry(const std::filesystem::path& file) {
    auto text = read_text_file(file);
    if (!text || !*text) {
        // A failed read and a read without text both end here, and set_autostart treats either as
        // no entry.
        return std::nullopt;
    }
    const auto keys = desktop_entry_keys(**text);
    const auto value = [&](const char* key) {
        const auto it = keys.find(key);
        return it == keys.end() ? std::string() : it->second;
    };
    // Values stay escaped as in the file. So Exec can be compared directly with autostart_exec's
    // result, and written back without escaping it a second time.
    return AutostartEntry{value("Exec"), value(kDisabledKey) == "false", value("Hidden") == "true"};
}

// The entry is named for the application identifier, which is also its icon's name in the theme.
std::string entry_text(const std::filesystem::path& file, const AutostartEntry& entry) {
    std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Tarnwick\n"
        "Exec=" +
        entry.exec + "\n" + launcher_look_lines(file.stem().native()) + "Terminal=false\n";
    if (entry.user_disabled) {
        text += std::string(kDisabledKey) + "=false\n";
    }
    if (entry.hidden) {
        text += "Hidden=true\n";
    }
    return text;
}

Status write_entry(const std::filesystem::path& file, const AutostartEntry& entry) {
    return write_user_desktop_file(file, entry_text(file, entry));
}

}  // namespace

std::filesystem::path autostart_file(const DesktopDirs& dirs, const std::string& identifier) {
    return dirs.config_home / "autostart" / (identifier + ".desktop");
}

std::string autostart_exec(const std::filesystem::path& program, bool minimized) {
    std::string line = exec_quoted(program.native()) + " --autostart";
    if (minimized) {
        line += " --minimized";
    }
    return desktop_string_value(line);
}

Status set_autostart(const std::filesystem::path& file,
                     const Result<std::filesystem::path>& program, bool enabled, bool minimized,
                     bool explicit_on) {
    // Checked before the file is read, so an unknown program path leaves the entry untouched
    // whatever `enabled` says.
    if (!program) {
        return fail(program.error());
    }
    const std::optional<AutostartEntry> current = read_entry(file);
    const bool user_disabled = current && current->user_disabled;
    if (enabled) {
        // The mark survives a routine call but not explicit_on; hidden is false either way, so an
        // entry hidden earlier becomes visible again.
        const AutostartEntry wanted{autostart_exec(*program, minimized),
                                    user_disabled && !explicit_on, false};
        // An empty optional equals no entry, so a missing file is written. Only the three fields
        // count: a different Name alone causes no rewrite.
        if (current == wanted) {
            return {};
        }
        return write_entry(file, wanted);
    }
    if (!current) {
        return {};
    }
    if (user_disabled) {
        // Deleting the entry would lose the user's mark; hidden, it starts nothing on any desktop.
        if (current->hidden) {
            return {};
        }
        // Keeps the old Exec rather than building one from `program`, as only the hiding is new.
        return write_entry(file, AutostartEntry{current->exec, true, true});
    }
    // ENOENT means the file vanished since it was read, which is the wanted result.
    if (std::remove(file.c_str()) != 0 && errno != ENOENT) {
        return fail(last_os_error_text());
    }
    return {};
}

}  // namespace tw
