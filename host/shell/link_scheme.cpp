/*
 * Builds the handler's desktop entry, merges one line into the user's mimeapps.list and writes
 * both files where needed. link_scheme_files supplies the paths that register_link_scheme works
 * on, and the merge itself is done on text alone, so it touches no file. Errors end in the
 * caller's warn function instead of a return value.
 */
#include "shell/link_scheme.hpp"

#include <cstdio>
#include <sstream>
#include <vector>

#include "platform/text_files.hpp"
#include "shell/desktop_entry.hpp"

namespace tw {
namespace {

constexpr std::string_view kDefaultGroup = "[Default Applications]";

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    // A final newline does not produce an extra empty line, while blank lines inside the text are
    // kept as empty strings.
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) {
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool is_group(std::string_view line) {
    return trimmed(line).starts_with('[');
}

bool is_key_line(std::string_view line, std::string_view key) {
    const auto eq = line.find('=');
    return eq != std::string_view::npos && trimmed(line.substr(0, eq)) == key;
}

// Writes the file only when its content differs from the wanted text.
Status ensure_file(const std::filesystem::path& path, const std::string& wanted) {
    const auto current = read_text_file(path);
    if (current && *current && **current == wanted) {
        return {};
    }
    return write_user_desktop_file(path, wanted);
}

}  // namespace

LinkSchemeFiles link_scheme_files(const DesktopDirs& dirs, const std::string& identifier) {
    const std::string id = identifier + ".desktop";
    return {dirs.data_home / "applications" / id, dirs.config_home / "mimeapps.list", id,
            identifier};
}

std::string link_handler_text(const std::filesystem::path& program, const std::string& icon) {
    // The path is quoted for the Exec key first and the result is then escaped as a desktop string
    // value. The %u stays outside the quotes, where the desktop replaces it with the opened link.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tarnwick\n"
           "Exec=" +
           desktop_string_value(exec_quoted(program.native()) + " --deep-link %u") +
           "\n"
           "MimeType=" +
           std::string(LINK_SCHEME_MIME) +
           ";\n"
           "NoDisplay=true\n" +
           launcher_look_lines(icon) + "Terminal=false\n";
}

std::string merge_mimeapps(std::string_view text, std::string_view handler_id) {
    const std::string wanted = std::string(LINK_SCHEME_MIME) + "=" + std::string(handler_id);
    std::vector<std::string> lines = split_lines(text);
    // The line count stands for "group not found", since no valid index can equal it.
    std::size_t group = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (trimmed(lines[i]) == kDefaultGroup) {
            group = i;
            break;
        }
    }
    if (group == lines.size()) {
        if (!lines.empty() && !trimmed(lines.back()).empty()) {
            lines.emplace_back();
        }
        lines.emplace_back(kDefaultGroup);
        lines.push_back(wanted);
    } else {
        // A new line goes after the group's last filled line, so the blank line before the next
        // group stays where it is. With the group at 0, an entry at 1, a blank at 2 and [X] at 3,
        // insert_at ends as 2.
        std::size_t insert_at = group + 1;
        bool replaced = false;
        for (std::size_t i = group + 1; i < lines.size() && !is_group(lines[i]); ++i) {
            if (is_key_line(lines[i], LINK_SCHEME_MIME)) {
                lines[i] = wanted;
                replaced = true;
                break;
            }
            if (!trimmed(lines[i]).empty()) {
                insert_at = i + 1;
            }
        }
        if (!replaced) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at), wanted);
        }
    }
    std::string out;
    for (const auto& line : lines) {
        out += line;
        out += '\n';
    }
    return out;
}

void register_link_scheme(const LinkSchemeFiles& files, const std::filesystem::path& program,
                          const std::function<void(const std::string&)>& warn) {
    const auto report = [&](const std::string& error) {
        warn("tarnwick:// handler not registered: " + error);
    };
    // The handler entry comes first, so mimeapps.list is not pointed at an entry that could not be
    // written.
    if (auto handler = ensure_file(files.handler, link_handler_text(program, files.icon));
        !handler) {
        report(handler.error());
        return;
    }
    const auto current = read_text_file(files.mimeapps);
    // An unreadable list must stop here: treated as empty, it would be replaced by our one line
    // and the user's other defaults would be lost. A missing file is no error and counts as empty
    // text below.
    if (!current) {
        report(current.error());
        return;
    }
    const std::string text = current->value_or(std::string());
    const std::string merged = merge_mimeapps(text, files.handler_id);
    if (current->has_value() && merged == text) {
        return;
    }
    if (auto written = write_user_desktop_file(files.mimeapps, merged); !written) {
        report(written.error());
    }
}

void warn_to_stderr(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace tw
