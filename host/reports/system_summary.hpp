#pragma once
// The one-line machine description that every report carries in its "os" field, worked out
// once per process on a thread of its own so that building a report never waits for it.
#include <string>

#include "platform/system_summary_source.hpp"

namespace tw::reports {

// "<distribution> <version> build <kernel>, <n> GB RAM, <processor>, <display devices...>",
// each part present only when its source could be read, cut to 1000 characters.
std::string build_system_summary(SystemSummarySource& source);

// Sets SYSTEM_SUMMARY from the machine's own sources.
void collect_system_info();

// Starts collect_system_info on a detached thread; false when the thread cannot be created.
bool start_system_info_thread();

}  // namespace tw::reports
