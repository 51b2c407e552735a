/*
 * Finds the running programs that stand in the way of a launch and words the messages about them.
 * A scan entry is matched by file name against a fixed table, then filtered by its path and its
 * kind, and what remains is opened so that the caller can close it. The result is either a list of
 * opened processes or a list of blocking names, not both. The name helpers use the same table for
 * order and for dropping repeats.
 */
#include "greyfold/greyfold_processes.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "common/ascii_case.hpp"
#include "common/unicode_space.hpp"

namespace tw {
namespace {

const GreyfoldProgram* program_named(std::string_view name) {
    // The table holds lower-case names, so only the input is folded. The match is on the whole
    // name: "  CAIRNFALL.EXE " is found, Cairnfall.exe.bak is not.
    const std::string key = ascii_lower(trim_unicode_whitespace(name));
    for (const GreyfoldProgram& program : GREYFOLD_PROCESSES) {
        if (program.name == key) {
            return &program;
        }
    }
    return nullptr;
}

std::string_view without_trailing_slashes(std::string_view path) {
    while (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    return path;
}

bool inside_kept_folder(std::string_view path, const std::vector<std::string>& keep) {
    for (const std::string& folder : keep) {
        // A folder given as "/" becomes empty here and is skipped below, so it does not keep the
        // whole disk.
        const std::string_view top = without_trailing_slashes(folder);
        if (top.empty()) {
            continue;
        }
        // The slash check stops a longer sibling name from matching: keeping /g/a covers
        // /g/a/x.exe but not /g/ab/x.exe.
        if (path == top ||
            (path.starts_with(top) && path.size() > top.size() && path[top.size()] == '/')) {
            return true;
        }
    }
    return false;
}

// Whether a folder on the program's way (the program file itself not counted) is one of the
// client's own folders.
bool in_greyfold_folder(std::string_view path) {
    const auto last = path.rfind('/');
    if (last == std::string_view::npos) {
        return false;
    }
    // Dropping the last part keeps a program file that is itself called lanternhall from counting
    // as a folder.
    std::string_view folders = path.substr(0, last);
    while (!folders.empty()) {
        const auto cut = folders.find('/');
        const std::string part = ascii_lower(folders.substr(0, cut));
        if (std::ranges::find(GREYFOLD_FOLDERS, part) != GREYFOLD_FOLDERS.end()) {
            return true;
        }
        folders = cut == std::string_view::npos ? std::string_view{} : folders.substr(cut + 1);
    }
    return false;
}

}  // namespace

GreyfoldScan find_greyfold_processes(ProcessTable& table, const std::vector<std::string>& keep) {
    GreyfoldScan scan;
    const std::uint32_t self = table.own_pid();
    for (const ProcessEntry& entry : table.scan()) {
        if (entry.pid == 0 || entry.pid == self) {
            continue;
        }
        const GreyfoldProgram* program = program_named(entry.name);
        if (program == nullptr) {
            continue;
        }
        // Without a path the kept folders cannot be checked. A Cairnfall program then blocks,
        // since it might be a kept copy or a foreign one; an auxiliary one is passed over; a
        // client is still opened, as its name is enough.
        if (!entry.path) {
            if (program->kind == GreyfoldKind::Cairnfall) {
                scan.blocked.emplace_back(program->display);
                continue;
            }
            if (program->kind == GreyfoldKind::Auxiliary) {
                continue;
            }
        } else if (inside_kept_folder(*entry.path, keep) ||
                   (program->kind == GreyfoldKind::Auxiliary && !in_greyfold_folder(*entry.path))) {
            continue;
        }
        ProcessOpening opened = table.open(entry);
        if (opened.gone) {
            continue;  // ended since the scan: nothing left to close
        }
        // The handle may be null for another user's process. The entry is kept all the same, so
        // that the caller waits for it and reports it.
        scan.processes.push_back(
            GreyfoldProcess{std::move(opened.handle), std::string(program->display), entry.pid});
    }
    // Drops the processes opened so far, including those found before the blocking one, so the
    // caller has nothing to act on.
    if (!scan.blocked.empty()) {
        scan.processes.clear();
    }
    return scan;
}

std::vector<std::string> greyfold_names(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const GreyfoldProgram& program : GREYFOLD_PROCESSES) {
        const bool named = std::ranges::find(names, program.display) != names.end();
        // Several rows share one display name, so without the second check Lanternhall would be
        // added once for each of its rows.
        if (named && std::ranges::find(out, program.display) == out.end()) {
            out.emplace_back(program.display);
        }
    }
    return out;
}

std::string close_failed_message(const std::vector<std::string>& names) {
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            // Only the last gap gets the word: for A, B and C, i = 1 adds a comma and i = 2, where
            // i + 1 equals the size, adds " and ".
            joined += i + 1 == names.size() ? " and " : ", ";
        }
        joined += names[i];
    }
    return fmt::format(
        "Close {} before playing Cairnfall 1. Tarnwick could not close it for you, so the game "
        "was not started.",
        joined);
}

}  // namespace tw
