/*
 * Closes the conflicting programs in rounds, all under one time budget measured from the start of
 * the call. Each round scans afresh, asks the processes found to close, waits out a grace time,
 * terminates what remains and waits again. A survivor or a blocked scan ends the call with a
 * refusal. A last scan then has to come back empty before the closed names are returned.
 */
#include "greyfold/close_greyfold.hpp"

#include <algorithm>

#include "greyfold/greyfold_processes.hpp"

namespace tw {
namespace {

using Clock = WaitClock::time_point;

// A process without a handle cannot be observed, so it counts as running for good: the waits run
// to their deadline and the round then fails.
bool still_there(GreyfoldProcess& process) {
    return !process.can_terminate() || !process.handle->ended();
}

bool any_still_there(std::vector<GreyfoldProcess>& round) {
    return std::ranges::any_of(round, still_there);
}

void wait_while_any_left(std::vector<GreyfoldProcess>& round, WaitClock& clock, Clock deadline,
                         std::chrono::milliseconds poll) {
    while (any_still_there(round) && clock.now() < deadline) {
        // The sleep is cut to the time left, so with 40 ms to go a 100 ms poll does not overshoot
        // the deadline.
        clock.sleep_for(std::min<WaitClock::duration>(poll, deadline - clock.now()));
    }
}

std::vector<std::string> display_names(const std::vector<GreyfoldProcess>& processes) {
    std::vector<std::string> names;
    for (const GreyfoldProcess& process : processes) {
        names.push_back(process.name);
    }
    return names;
}

}  // namespace

Result<std::vector<std::string>> close_greyfold_processes(ProcessTable& table, WaitClock& clock,
                                                          const std::vector<std::string>& keep,
                                                          const CloseTiming& timing) {
    const Clock start = clock.now();
    const Clock budget_end = start + timing.budget;
    std::vector<std::string> closed;
    for (int round_no = 0; round_no < timing.rounds; ++round_no) {
        GreyfoldScan scan = find_greyfold_processes(table, keep);
        if (!scan.blocked.empty()) {
            return fail(close_failed_message(greyfold_names(scan.blocked)));
        }
        std::vector<GreyfoldProcess>& round = scan.processes;
        if (round.empty()) {
            // Goes on to the final scan, so a call that finds nothing still looks twice.
            break;
        }
        for (GreyfoldProcess& process : round) {
            if (process.can_terminate()) {
                process.handle->request_close();
            }
        }
        // Clamped at zero for a spent budget. If the first round used 6 of 8 seconds, the next
        // grace is 2 seconds instead of 3.
        const auto left = std::max<WaitClock::duration>(budget_end - clock.now(), {});
        wait_while_any_left(round, clock,
                            clock.now() + std::min<WaitClock::duration>(timing.grace, left),
                            timing.poll);
        for (GreyfoldProcess& process : round) {
            if (process.can_terminate() && !process.handle->ended()) {
                process.handle->terminate();
            }
        }
        // This wait may use all of the remaining budget, which leaves a later round only what it
        // does not consume.
        wait_while_any_left(round, clock, budget_end, timing.poll);
        std::vector<std::string> left_running;
        for (GreyfoldProcess& process : round) {
            if (still_there(process)) {
                left_running.push_back(process.name);
            }
        }
        if (!left_running.empty()) {
            return fail(close_failed_message(greyfold_names(left_running)));
        }
        const auto names = display_names(round);
        closed.insert(closed.end(), names.begin(), names.end());
    }
    // Catches a program that started again after the last round; it is reported, not closed.
    GreyfoldScan last = find_greyfold_processes(table, keep);
    if (!last.blocked.empty()) {
        return fail(close_failed_message(greyfold_names(last.blocked)));
    }
    if (!last.processes.empty()) {
        return fail(close_failed_message(greyfold_names(display_names(last.processes))));
    }
    return greyfold_names(closed);
}

}  // namespace tw
