#pragma once
// The running processes of the machine, as the closing of other programs before a game starts
// needs them: what each one runs, and a handle on exactly the process that was seen.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tw {

struct ProcessEntry {
    std::uint32_t pid = 0;
    // When the process started, in the system's own units; with the pid it names one process,
    // so a pid that was freed and given to a newer process is told apart.
    std::uint64_t start_time = 0;
    std::string name;                 // the program's file name, letter case as written
    std::optional<std::string> path;  // the program's full path; none when it cannot be read

    bool operator==(const ProcessEntry&) const = default;
};

// An open handle on one process. It keeps naming that process after it has ended.
class RunningProcess {
  public:
    virtual ~RunningProcess() = default;
    virtual bool ended() = 0;
    // The polite request to close; a failure is ignored.
    virtual void request_close() = 0;
    // The end without a choice; a failure is ignored.
    virtual void terminate() = 0;
};

// A handle on a scanned process, or why there is none.
struct ProcessOpening {
    std::unique_ptr<RunningProcess> handle;
    // The scanned process has ended, or its pid now names another process.
    bool gone = false;
};

class ProcessTable {
  public:
    virtual ~ProcessTable() = default;
    // Every process that runs now and has a program name, the calling one included; processes
    // that have ended but are not yet reaped are left out. Empty when the table cannot be read.
    virtual std::vector<ProcessEntry> scan() = 0;
    virtual std::uint32_t own_pid() = 0;
    // A handle on exactly the scanned process. Without `gone`, no handle means the process
    // belongs to another user: it is seen, never signalled.
    virtual ProcessOpening open(const ProcessEntry& entry) = 0;
};

}  // namespace tw
