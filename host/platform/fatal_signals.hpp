#pragma once
// The signals that end the process on a fault of its own (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT): each leaves one crash file before the handler that was in place before runs and the
// process ends as it would have. Everything the handler needs is prepared beforehand; inside it
// only writes, opens and renames happen, with no allocation and no lock.
#include <atomic>
#include <filesystem>
#include <string>

#include "common/result.hpp"

namespace tw {

// The fixed parts of one crash file's text, in order around what only the fault knows: the
// Unix seconds of the fault, the signal's name ("SIGSEGV"), the log (JSON-escaped by the
// handler) and the fault's time as YYYY-MM-DDTHH:MM:SSZ.
struct CrashFileText {
    std::string before_time;
    std::string before_signal;
    std::string before_log;
    std::string before_stamp;
    std::string tail;
};

struct CrashFileSpec {
    // Created by the handler when missing; its parent must exist when the spec is armed.
    std::filesystem::path folder;
    std::string temporary_name;
    std::string final_name;
    CrashFileText text;
    // Read at the fault: while it is off nothing is written.
    const std::atomic<bool>* enabled = nullptr;
};

// Takes the five signals, once, keeping each handler found. Called before the first web view
// exists: the script engine then puts its own handler in front and hands on only the faults
// that are not its own. Later calls change nothing.
Status install_fatal_signal_handlers();

// Replaces what the next fault writes; until the first call a fault writes nothing. Any thread.
Status arm_fatal_signal_reports(CrashFileSpec spec);

// A fault that its own path has already reported (a panic that then aborts): a fatal signal
// from now on writes no second report.
void note_fault_reported();

}  // namespace tw
