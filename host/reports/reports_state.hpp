#pragma once
// Process-wide state of the crash reports, beside the three managed state objects.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tw::reports {

// Set-once paths: the first setting stays; later settings are ignored.
class SetOncePath {
public:
    void set(std::filesystem::path value);
    std::optional<std::filesystem::path> get() const;

private:
    std::atomic<bool> set_{false};
    std::atomic<bool> ready_{false};
    std::filesystem::path value_;
};

inline SetOncePath REPORTS_DIR;
inline SetOncePath REPORTS_OFF_PATH;

// Off until the set-up finds no "reports-off" marker.
inline std::atomic<bool> REPORTS_ENABLED{false};

// Unix seconds at which the most recent launch passed its starting mark; 0 before any launch.
inline std::atomic<std::uint64_t> LAST_GAME_LAUNCH{0};

}  // namespace tw::reports
