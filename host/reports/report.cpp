#include "reports/report.hpp"

#include <fmt/format.h>

#include "common/clock.hpp"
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
    report.os = SYSTEM_SUMMARY.get().value_or("");
    report.occurred_at = format_occurred_at(now_unix_secs());
    report.player_tag = REPORT_PLAYER_TAG.copy();
    return report;
}

std::string format_occurred_at(std::uint64_t unix_secs) {
    const std::uint64_t days = unix_secs / 86400;
    const std::uint64_t secs_of_day = unix_secs % 86400;
    const std::uint64_t hour = secs_of_day / 3600;
    const std::uint64_t minute = secs_of_day % 3600 / 60;
    const std::uint64_t second = secs_of_day % 60;

    // Civil date from the day count, with years that start on 1 March so leap days come last.
    const std::uint64_t z = days + 719468;
    const std::uint64_t era = z / 146097;
    const std::uint64_t doe = z - era * 146097;
    const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::uint64_t mp = (5 * doy + 2) / 153;
    const std::uint64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::uint64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::uint64_t year = yoe + 400 * era + (month <= 2 ? 1 : 0);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", year, month, day, hour, minute,
                       second);
}

}  // namespace tw::reports
