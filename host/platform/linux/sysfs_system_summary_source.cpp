/*
 * Collects raw facts about the machine from /proc, /sys, os-release and two system calls. Each
 * method reads afresh and keeps no state, and a source that cannot be read gives nullopt. For
 * displays, the names from display_entries are meant to be passed one by one to
 * display_description.
 */
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/system_summary_source.hpp"

namespace tw {
namespace {

const std::filesystem::path kDrmClass = "/sys/class/drm";

// Reads to the end of the stream instead of asking for the size, since files in /proc and /sys do
// not report a useful one. An empty file gives an empty string, not nullopt.
std::optional<std::string> read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return text.str();
}

// "0x8086\n" -> "8086".
std::optional<std::string> pci_id(const std::filesystem::path& path) {
    auto text = read_text(path);
    if (!text) {
        return std::nullopt;
    }
    while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) {
        text->pop_back();
    }
    if (text->rfind("0x", 0) == 0) {
        text->erase(0, 2);
    }
    // Nothing left after trimming, as with "0x\n", counts as no id.
    return text->empty() ? std::nullopt : text;
}

class SysfsSystemSummarySource final : public SystemSummarySource {
  public:
    std::optional<std::string> os_release() override {
        // /etc/os-release takes precedence; the copy under /usr/lib is the standard fallback.
        if (auto text = read_text("/etc/os-release")) {
            return text;
        }
        return read_text("/usr/lib/os-release");
    }

    std::optional<std::string> kernel_release() override {
        struct utsname names {};
        if (::uname(&names) != 0) {
            return std::nullopt;
        }
        return std::string(names.release);
    }

    std::optional<std::uint64_t> total_memory_bytes() override {
        struct sysinfo info {};
        if (::sysinfo(&info) != 0) {
            return std::nullopt;
        }
        // totalram counts units of mem_unit bytes: 4194304 units of 4096 bytes are 16 GiB. The
        // cast comes first so that the product is computed in 64 bits.
        return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
    }

    std::optional<std::string> cpu_info() override { return read_text("/proc/cpuinfo"); }

    // Returns the folder's entry names unfiltered. Nullopt means the folder could not be opened;
    // an error part-way ends the loop and keeps the names found so far.
    std::optional<std::vector<std::string>> display_entries() override {
        std::error_code ec;
        std::filesystem::directory_iterator it(kDrmClass, ec);
        if (ec) {
            return std::nullopt;
        }
        std::vector<std::string> names;
        for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            names.push_back(it->path().filename().string());
        }
        return names;
    }

    std::optional<std::string> display_description(const std::string& entry) override {
        const auto device = kDrmClass / entry / "device";
        std::error_code ec;
        // The "driver" link points to the driver's folder, whose last part is its name. An entry
        // without such a link gives nullopt.
        const auto driver = std::filesystem::read_symlink(device / "driver", ec);
        if (ec || driver.filename().empty()) {
            return std::nullopt;
        }
        std::string text = driver.filename().string();
        const auto vendor = pci_id(device / "vendor");
        const auto product = pci_id(device / "device");
        // The ids are added only as a pair, for example "i915 [8086:9a49]"; if either is missing,
        // the driver name stands alone.
        if (vendor && product) {
            text += " [" + *vendor + ":" + *product + "]";
        }
        return text;
    }
};

}  // namespace

// The class is local to this source, so callers get it only through the interface.
std::unique_ptr<SystemSummarySource> make_system_summary_source() {
    return std::make_unique<SysfsSystemSummarySource>();
}

}  // namespace tw
