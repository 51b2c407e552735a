#pragma once
// Closing the partner's client and other copies of Cairnfall before a Cairnfall 1 start: ask
// politely (SIGTERM), end what is left after a grace time (SIGKILL), look again, and report
// either what was closed or the one sentence naming what still runs. Blocking: it waits and
// polls, so it runs on a pool meant for long waits.
#include <chrono>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "platform/process_table.hpp"
#include "platform/wait_clock.hpp"

namespace tw {

struct CloseTiming {
    std::chrono::milliseconds budget{
        8'000};                              // every wait of one call ends this long after it began
    std::chrono::milliseconds grace{3'000};  // after the close request, capped by the budget left
    std::chrono::milliseconds poll{100};
    int rounds = 2;  // find-and-close rounds, then one final scan
};

// The display names closed ("Lanternhall" before "Cairnfall", each once), or the refusal.
Result<std::vector<std::string>> close_greyfold_processes(ProcessTable& table, WaitClock& clock,
                                                          const std::vector<std::string>& keep,
                                                          const CloseTiming& timing = {});

}  // namespace tw
