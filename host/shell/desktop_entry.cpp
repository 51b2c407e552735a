/*
 * Holds the desktop entry rules that autostart entries and shortcuts share. For writing, an
 * argument goes through exec_quoted, the finished line through desktop_string_value, and the text
 * to write_user_desktop_file, which finds the end of a link chain before it writes. For reading,
 * desktop_entry_keys returns the raw values, with no escaping undone.
 */
#include "shell/desktop_entry.hpp"

#include <sstream>
#include <system_error>

#include "common/os_error.hpp"
#include "platform/text_files.hpp"

namespace tw {

// Must run after exec_quoted, because readers undo the two layers in reverse: "$" becomes "\$"
// there and "\\$" here.
std::string desktop_string_value(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string exec_quoted(std::string_view arg) {
    std::string out = "\"";
    for (const char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            out += '\\';
        }
        out += c;
        // The percent sign is doubled, not backslashed: "50%" becomes "50%%".
        if (c == '%') {
            out += '%';
        }
    }
    return out + "\"";
}

std::map<std::string, std::string> desktop_entry_keys(std::string_view text) {
    std::map<std::string, std::string> keys;
    bool in_entry = false;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.starts_with('[')) {
            // Any other group header switches reading off, so an Exec in a [Desktop Action ...]
            // group is not mistaken for the main one.
            in_entry = line == "[Desktop Entry]";
            continue;
        }
        // Splits at the first "=", so "Exec = a --x=1" gives the key "Exec" and the value "a
        // --x=1".
        const auto eq = line.find('=');
        if (!in_entry || line.starts_with('#') || eq == std::string::npos) {
            continue;
        }
        auto key = line.substr(0, eq);
        while (!key.empty() && key.back() == ' ') {
            key.pop_back();
        }
        auto value = line.substr(eq + 1);
        while (!value.empty() && value.front() == ' ') {
            value.erase(0, 1);
        }
        // emplace leaves an existing key alone, which is what makes the first of two duplicates
        // win.
        keys.emplace(std::move(key), std::move(value));
    }
    return keys;
}

namespace {

// The system's own bound on links followed in a row.
constexpr int kMaxLinks = 40;

// The file a name stands for once its links are followed: the name itself when it is no link
// (or nothing is there yet), else the last target in the chain, which may not exist yet.
Result<std::filesystem::path> final_target(std::filesystem::path path) {
    for (int followed = 0;; ++followed) {
        std::error_code ec;
        const auto status = std::filesystem::symlink_status(path, ec);
        // A missing file sets ec too, but it is a valid end of the chain: the write can create it.
        if (ec && ec != std::errc::no_such_file_or_directory) {
            return fail(os_error_text(ec));
        }
        if (!std::filesystem::is_symlink(status)) {
            return path;
        }
        // Forty links may be followed; a link found after that is an error, which also ends a loop
        // such as a -> b -> a.
        if (followed == kMaxLinks) {
            return fail(
                os_error_text(std::make_error_code(std::errc::too_many_symbolic_link_levels)));
        }
        auto target = std::filesystem::read_symlink(path, ec);
        if (ec) {
            return fail(os_error_text(ec));
        }
        // A relative target counts from the link's own folder, not the working directory: "../d/x"
        // in /home/u becomes /home/u/../d/x.
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
}

}  // namespace

std::string launcher_look_lines(std::string_view icon) {
    return "Icon=" + desktop_string_value(icon) +
           "\nStartupWMClass=" + std::string(LAUNCHER_WINDOW_CLASS) + "\n";
}

Status write_user_desktop_file(const std::filesystem::path& path, std::string_view text) {
    const auto target = final_target(path);
    if (!target) {
        return fail(target.error());
    }
    return write_text_file(*target, text, std::filesystem::perms(0644));
}

}  // namespace tw
