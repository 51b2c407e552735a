#pragma once
// The one door through which reports reach the disk: fields bounded and redacted, duplicates
// and reports beyond the daily caps refused, the queue kept to its size and age limits.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "reports/report.hpp"

namespace tw::reports {

inline constexpr std::uint32_t CRASHES_PER_DAY = 10;
inline constexpr std::uint32_t ERRORS_PER_DAY = 20;
inline constexpr std::uint64_t SEEN_WINDOW_SECS = 86400;
inline constexpr std::size_t QUEUE_MAX = 50;
inline constexpr std::uint64_t QUEUE_MAX_AGE_SECS = 604800;

inline constexpr std::size_t LOG_MAX_BYTES = 524288;
inline constexpr std::size_t ATTACHMENTS_MAX = 8;
inline constexpr std::size_t ATTACHMENT_TEXT_MAX_BYTES = 262144;
inline constexpr std::size_t LAST_SESSION_MAX_BYTES = 16384;

// What a store depends on besides the report, taken from the process by queue_report.
struct QueueSettings {
    bool enabled = false;
    std::optional<std::filesystem::path> dir;
    std::uint64_t now = 0;
    std::optional<std::string> user_name;
};

// How long a store may wait for the queue lock; a fault gives up rather than wait forever.
enum class LockWait { Block, Bounded };

// Stores the report as a queue file; false when it was refused or could not be written.
bool queue_report(Report report);
bool queue_report_with(Report report, const QueueSettings& settings,
                       LockWait wait = LockWait::Block);

// The process's settings: REPORTS_ENABLED, REPORTS_DIR, the clock and the user's name.
QueueSettings process_queue_settings();

// "USERNAME" when set and valid text, else "USER" likewise, else none.
std::optional<std::string> user_name_from_environment();

// Bounds and redacts every field of the report, in place.
void bound_report_fields(Report& report, const std::optional<std::string>& user_name);

// The queue files of the folder, oldest first; broken and expired files are deleted on the way.
// The caller holds REPORT_QUEUE_LOCK.
std::vector<QueueEntry> list_queue(const std::filesystem::path& folder, std::uint64_t now);

bool queue_entry_order(const QueueEntry& a, const QueueEntry& b);

// A queue file's name: a report id followed by ".json".
bool is_queue_file_name(const std::filesystem::path& name);

}  // namespace tw::reports
