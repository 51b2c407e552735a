#pragma once
// The error and crash report record and its companions, as stored in the queue and uploaded.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tw::reports {

struct Attachment {
    std::string name;
    std::string text;
    bool operator==(const Attachment&) const = default;
};

struct Report {
    std::string crash_id;
    std::string source;  // "launcher", "brackenmoor" or "cf1"
    std::string kind;    // "error" or "crash"
    std::string app_version;
    std::optional<std::string> game_version;
    std::optional<std::string> channel;
    std::optional<std::int32_t> exit_code;
    std::string os;
    std::string summary;
    std::string log;
    std::vector<Attachment> attachments;
    // Objects inside keep their members sorted by key, the order in which they are written.
    std::optional<nlohmann::json> last_session;
    std::string occurred_at;
    std::optional<std::string> player_tag;
    bool operator==(const Report&) const = default;
};

struct Queued {
    std::uint64_t queued_at = 0;
    std::uint32_t tries = 0;
    std::uint64_t next_try = 0;
    Report body;
    bool operator==(const Queued&) const = default;
};

// The daily rate-cap state kept in "caps.json".
struct Caps {
    std::uint64_t day = 0;
    std::uint32_t errors = 0;
    std::uint32_t crashes = 0;
    std::map<std::string, std::uint64_t> seen;  // signature -> Unix seconds of its last store
    bool operator==(const Caps&) const = default;
};

struct QueueEntry {
    std::filesystem::path path;
    Queued content;
};

inline constexpr std::string_view SOURCE_LAUNCHER = "launcher";
inline constexpr std::string_view KIND_ERROR = "error";
inline constexpr std::string_view KIND_CRASH = "crash";

// A fresh report: new id, the launcher's version, the system summary when known, the current
// time and the player's tag when one is held.
Report new_report(std::string_view source, std::string_view kind);

// Unix seconds as YYYY-MM-DDTHH:MM:SSZ (UTC, proleptic Gregorian).
std::string format_occurred_at(std::uint64_t unix_secs);

}  // namespace tw::reports
