#pragma once
// Crash reports of the fatal signals. The handler (platform/fatal_signals.hpp) can only write
// what was prepared before the fault, so it leaves a crash file, "<report id>.crash", beside
// the queue; the next start hands each such file to queue_report, where it is bounded, redacted
// and held to the day's caps and the duplicate rule like any other report.
#include <filesystem>
#include <optional>

#include "platform/fatal_signals.hpp"
#include "reports/report.hpp"

namespace tw::reports {

// "crashed with signal " and the signal's name.
inline constexpr std::string_view SIGNAL_SUMMARY_HEAD = "crashed with signal ";

// A crash file's name: a report id followed by ".crash".
bool is_signal_crash_file_name(const std::filesystem::path& name);

// The fixed parts of the crash file for this report (its id, versions, system summary, tag):
// a text that read_queued takes once the fault has filled in its parts. None should the writer
// ever give a text those parts cannot be cut from.
std::optional<CrashFileText> signal_crash_text(const Report& base);

// Prepares what a fatal signal writes from the process's state now, and keeps it current when
// the system summary arrives or the player's tag changes (rearm). Rearming before the first
// arm does nothing. Any thread.
Status arm_signal_reports();
void rearm_signal_reports();

// Hands the crash files an earlier run left in the folder to queue_report and deletes them;
// the uploader sends what the queue kept. Answers how many the queue kept.
int adopt_signal_crash_files(const std::filesystem::path& folder);

}  // namespace tw::reports
