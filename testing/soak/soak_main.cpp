// The launcher through a player's day for the soak (run_soak.sh sets the scene): the real host
// and page in their windows, against the stand-in services, driven through the page from a
// thread of its own. TW_SOAK_GAPS lists the idle gaps after each burst (seconds),
// TW_SOAK_DEADLINE (epoch seconds) ends the day early, TW_SOAK_DISK is a folder on another file
// system for the move (none: no move). The day ends with the product menu's Exit; its last line
// is "soak-day: end ...".
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "app/run.hpp"
#include "page_driver.hpp"
#include "platform/gtk/gtk_shell.hpp"
#include "soak_day.hpp"

namespace {

std::string env_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

soak::DayPlan plan_from_env() {
    soak::DayPlan plan;
    std::istringstream gaps(env_or("TW_SOAK_GAPS", "10 10 10 10"));
    for (int gap = 0; gaps >> gap;) {
        plan.gaps_s.push_back(gap);
    }
    plan.deadline = std::chrono::system_clock::time_point(
        std::chrono::seconds(std::atoll(env_or("TW_SOAK_DEADLINE", "0").c_str())));
    if (plan.deadline.time_since_epoch().count() == 0) {
        plan.deadline = std::chrono::system_clock::now() + std::chrono::hours(1);
    }
    plan.games = std::filesystem::path(env_or("HOME", "")) / "Tarnwick Games";
    plan.other_disk = env_or("TW_SOAK_DISK", "");
    return plan;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    tw::RunHooks hooks;
    // The machine's other programs are not the run's: none is closed before a game start.
    hooks.processes_seen = [](std::uint32_t) { return false; };
    hooks.after_setup = [](tw::GtkShell& shell, tw::AppContext&) {
        std::thread([&shell] {
            e2e::PageDriver driver(shell, env_or("TW_SOAK_OUT", "."), "soak-day");
            std::printf("soak-day: launcher pid %d\n", static_cast<int>(::getpid()));
            const soak::DayEnd end = soak::run_day(driver, plan_from_env());
            std::printf("soak-day: end: %d of %d bursts%s%s\n", end.bursts_run, end.bursts,
                        end.failed_step.empty() ? "" : ", failed step: ", end.failed_step.c_str());
            std::fflush(stdout);
            if (soak::exit_from_menu(driver)) {
                // The launcher's own exit ends the process; past this it did not.
                std::this_thread::sleep_for(std::chrono::seconds(60));
                driver.check(false, "the product menu's Exit ends the launcher");
            }
            driver.finish();
        }).detach();
    };
    tw::run(argc, argv, hooks);
}
