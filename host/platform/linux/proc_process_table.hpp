#pragma once
// The process table read from /proc. A process's program is the target of /proc/<pid>/exe (a
// " (deleted)" mark dropped); when that cannot be read (another user's process) or names a Wine
// loader, argv[0] of /proc/<pid>/cmdline, where a Windows path is mapped to its Linux path.
// The kernel's short command name (cut at 15 bytes) is never used. Handles are pidfds, checked
// against the scanned start time, so a pid handed to a newer process is never signalled; other
// users' processes are seen but never given a handle.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process_table.hpp"

namespace tw {

class ProcProcessTable final : public ProcessTable {
  public:
    // Tests look only at processes they started; the program's table has no filter.
    using Filter = std::function<bool(std::uint32_t pid)>;
    explicit ProcProcessTable(Filter filter = {});

    std::vector<ProcessEntry> scan() override;
    std::uint32_t own_pid() override;
    ProcessOpening open(const ProcessEntry& entry) override;

  private:
    Filter filter_;
};

// What /proc/<pid>/stat says of a process: its state letter and its start time (field 22).
struct ProcStat {
    char state = '?';
    std::uint64_t start_time = 0;
};
std::optional<ProcStat> parse_proc_stat(std::string_view text);

// The Linux path of a Windows path that Wine gave a process as argv[0] ("Z:\home\..." or
// "C:\Program Files\..."): drive Z: is the file system's root, any other drive the target of
// its link in the prefix's dosdevices folder. None for any other text or an unknown drive.
std::optional<std::string> linux_path_of_windows_path(std::string_view text,
                                                      const std::filesystem::path& prefix);

// wine, wine64, wine-preloader and wine64-preloader.
bool is_wine_loader(std::string_view file_name);

}  // namespace tw
