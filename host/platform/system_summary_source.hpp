#pragma once
// Where the one-line machine description of reports comes from: the distribution's release
// file, the kernel, the memory total, the processor list and the display devices.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tw {

class SystemSummarySource {
  public:
    virtual ~SystemSummarySource() = default;
    // The text of the os-release file; none when it cannot be read.
    virtual std::optional<std::string> os_release() = 0;
    // The running kernel's release ("6.1.0-18-amd64").
    virtual std::optional<std::string> kernel_release() = 0;
    virtual std::optional<std::uint64_t> total_memory_bytes() = 0;
    // The text of the processor list (/proc/cpuinfo).
    virtual std::optional<std::string> cpu_info() = 0;
    // Entry names of the display-device class folder ("card0", "card0-HDMI-A-1", "renderD128");
    // none when it cannot be listed.
    virtual std::optional<std::vector<std::string>> display_entries() = 0;
    // A description of one display device: its driver and its vendor and device ids.
    virtual std::optional<std::string> display_description(const std::string& entry) = 0;
};

std::unique_ptr<SystemSummarySource> make_system_summary_source();

}  // namespace tw
