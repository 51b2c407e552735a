#pragma once
// The programs that must not run while Cairnfall 1 starts, and finding them among the running
// processes. Programs inside a folder the launcher manages are never touched.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_table.hpp"

namespace tw {

enum class GreyfoldKind {
    Client,     // closed wherever it lives
    Auxiliary,  // a name too common to trust alone: closed only inside a Lanternhall folder
    Cairnfall,  // known by its path; one whose path cannot be read blocks the launch
};

struct GreyfoldProgram {
    std::string_view name;  // the program file's name, lower case
    GreyfoldKind kind;
    std::string_view display;
};

inline constexpr std::array<GreyfoldProgram, 11> GREYFOLD_PROCESSES{{
    {"lanternhall.exe", GreyfoldKind::Client, "Lanternhall"},
    {"lanternhall launcher.exe", GreyfoldKind::Client, "Lanternhall"},
    {"lanternhall helper.exe", GreyfoldKind::Client, "Lanternhall"},
    {"greyfoldbrowser.exe", GreyfoldKind::Client, "Lanternhall"},
    {"greyfold lanternhall.exe", GreyfoldKind::Client, "Lanternhall"},
    {"greyfold lanternhall app.exe", GreyfoldKind::Client, "Lanternhall"},
    {"agent.exe", GreyfoldKind::Auxiliary, "Lanternhall"},
    {"greyfolderror.exe", GreyfoldKind::Auxiliary, "Lanternhall"},
    {"cairnfall.exe", GreyfoldKind::Cairnfall, "Cairnfall"},
    {"cairnfall launcher.exe", GreyfoldKind::Cairnfall, "Cairnfall"},
    {"cairnfalllauncher.exe", GreyfoldKind::Cairnfall, "Cairnfall"},
}};

// Folder names (lower case) that mark an auxiliary program as the client's own.
inline constexpr std::array<std::string_view, 3> GREYFOLD_FOLDERS{
    "lanternhall", "greyfold entertainment", "greyfold app"};

// One process to close. Without a handle it belongs to another user: asked nothing, waited for.
struct GreyfoldProcess {
    std::unique_ptr<RunningProcess> handle;
    std::string name;  // display name
    std::uint32_t pid = 0;

    bool can_terminate() const { return handle != nullptr; }
};

// The processes to close, or (when `blocked` is not empty) the display names of processes that
// cannot be dealt with, in which case nothing is to be closed.
struct GreyfoldScan {
    std::vector<GreyfoldProcess> processes;
    std::vector<std::string> blocked;
};

// `keep`: folders whose programs are left alone (the path equal to one or below it, compared
// exactly; an empty folder matches nothing).
GreyfoldScan find_greyfold_processes(ProcessTable& table, const std::vector<std::string>& keep);

// The table's display names that occur in `names`, each once, in table order.
std::vector<std::string> greyfold_names(const std::vector<std::string>& names);

// "Close {} before playing Cairnfall 1. ..." with the names joined by ", " and a last " and ".
std::string close_failed_message(const std::vector<std::string>& names);

}  // namespace tw
