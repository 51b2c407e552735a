/*
 * Fills the fields of a new report that come from the clock, the settings and shared launcher
 * state; summary, log, attachments and the other optional fields are left empty.
 */
#include "reports/report.hpp"

#include "common/clock.hpp"
#include "common/utc_stamp.hpp"
#include "reports/report_id.hpp"
#include "reports/reports_state.hpp"
#include "webui/settings.hpp"

namespace tw::reports {

Report new_report(std::string_view source, std::string_view kind) {
    Report report;
    report.crash_id = uuid_v4();
    report.source = source;
    report.kind = kind;
    report.app_version = settings::VERSION;
    // An unknown system becomes an empty text, because os is a required string in the stored JSON.
    report.os = SYSTEM_SUMMARY.get().value_or("");
    report.occurred_at = format_occurred_at(now_unix_secs());
    report.player_tag = REPORT_PLAYER_TAG.copy();
    return report;
}

std::string format_occurred_at(std::uint64_t unix_secs) {
    char text[UTC_STAMP_MAX];
    // The returned length bounds the string, so the buffer needs no terminator.
    return std::string(text, write_utc_stamp(unix_secs, text));
}

}  // namespace tw::reports
