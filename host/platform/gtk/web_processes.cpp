#include "platform/gtk/web_processes.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tw {
namespace {

// From /proc/<pid>/stat: "pid (name) state ppid ...". The name may hold blanks and parentheses,
// so it ends at the last ")".
bool is_engine_child(const std::filesystem::path& stat_file, pid_t self, std::string_view prefix) {
    std::ifstream in(stat_file);
    std::string stat;
    if (!std::getline(in, stat)) {
        return false;
    }
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return false;
    }
    const std::string name = stat.substr(open + 1, close - open - 1);
    char state = 0;
    int parent = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2) {
        return false;
    }
    // A child that has ended but is not yet reaped has written all it will write.
    return parent == self && state != 'Z' && name.starts_with(prefix);
}

}  // namespace

bool web_engine_children_running(WebEngineChildren kind) {
    // The kernel keeps 15 bytes of a program's name: "WebKitWebProces", "WebKitNetworkPr".
    const std::string_view prefix =
        kind == WebEngineChildren::PageProcesses ? "WebKitWebProces" : "WebKit";
    const pid_t self = ::getpid();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (!pid.empty() && pid.find_first_not_of("0123456789") == std::string::npos &&
            is_engine_child(entry.path() / "stat", self, prefix)) {
            return true;
        }
    }
    return false;
}

}  // namespace tw
