#pragma once
// A player's day through the launcher's page, in bursts of steps with idle gaps between them, for
// the soak (run_soak.sh): each step prints a line, each check a PASS or FAIL line.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "page_driver.hpp"

namespace soak {

struct DayPlan {
    // The idle gap after each burst, in seconds; the engine's own timers run in them.
    std::vector<int> gaps_s;
    // No burst starts after it, and a gap ends at it.
    std::chrono::system_clock::time_point deadline;
    // The parent folder of the game's folder, and one on another file system for the move.
    std::filesystem::path games;
    std::filesystem::path other_disk;
};

struct DayEnd {
    int bursts_run = 0;
    int bursts = 0;
    std::string failed_step;  // empty when every step that ran passed
};

DayEnd run_day(e2e::PageDriver& d, const DayPlan& plan);

// Exit from the product menu, as a player ends the day; false when the menu offered no Exit.
bool exit_from_menu(e2e::PageDriver& d);

}  // namespace soak
