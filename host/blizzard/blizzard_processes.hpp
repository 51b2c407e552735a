#pragma once
// The programs that must not run while Overwatch 1 starts, and finding them among the running
// processes. Programs inside a folder the launcher manages are never touched.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_table.hpp"

namespace tw {

enum class BlizzardKind {
    Client,     // closed wherever it lives
    Auxiliary,  // a name too common to trust alone: closed only inside a Battle.net folder
    Overwatch,  // known by its path; one whose path cannot be read blocks the launch
};

struct BlizzardProgram {
    std::string_view name;  // the program file's name, lower case
    BlizzardKind kind;
    std::string_view display;
};

inline constexpr std::array<BlizzardProgram, 11> BLIZZARD_PROCESSES{{
    {"battle.net.exe", BlizzardKind::Client, "Battle.net"},
    {"battle.net launcher.exe", BlizzardKind::Client, "Battle.net"},
    {"battle.net helper.exe", BlizzardKind::Client, "Battle.net"},
    {"blizzardbrowser.exe", BlizzardKind::Client, "Battle.net"},
    {"blizzard battle.net.exe", BlizzardKind::Client, "Battle.net"},
    {"blizzard battle.net app.exe", BlizzardKind::Client, "Battle.net"},
    {"agent.exe", BlizzardKind::Auxiliary, "Battle.net"},
    {"blizzarderror.exe", BlizzardKind::Auxiliary, "Battle.net"},
    {"overwatch.exe", BlizzardKind::Overwatch, "Overwatch"},
    {"overwatch launcher.exe", BlizzardKind::Overwatch, "Overwatch"},
    {"overwatchlauncher.exe", BlizzardKind::Overwatch, "Overwatch"},
}};

// Folder names (lower case) that mark an auxiliary program as the client's own.
inline constexpr std::array<std::string_view, 3> BLIZZARD_FOLDERS{
    "battle.net", "blizzard entertainment", "blizzard app"};

// One process to close. Without a handle it belongs to another user: asked nothing, waited for.
struct BlizzardProcess {
    std::unique_ptr<RunningProcess> handle;
    std::string name;  // display name
    std::uint32_t pid = 0;

    bool can_terminate() const { return handle != nullptr; }
};

// The processes to close, or (when `blocked` is not empty) the display names of processes that
// cannot be dealt with, in which case nothing is to be closed.
struct BlizzardScan {
    std::vector<BlizzardProcess> processes;
    std::vector<std::string> blocked;
};

// `keep`: folders whose programs are left alone (the path equal to one or below it, compared
// exactly; an empty folder matches nothing).
BlizzardScan find_blizzard_processes(ProcessTable& table, const std::vector<std::string>& keep);

// The table's display names that occur in `names`, each once, in table order.
std::vector<std::string> blizzard_names(const std::vector<std::string>& names);

// "Close {} before playing Overwatch 1. ..." with the names joined by ", " and a last " and ".
std::string close_failed_message(const std::vector<std::string>& names);

}  // namespace tw
