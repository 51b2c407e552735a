/*
 * Turns a count of seconds into a calendar date and time with integer arithmetic and writes it
 * through Writer, whose position ends up as the returned length. No terminating NUL is added.
 */
#include "common/utc_stamp.hpp"

namespace tw {
namespace {

struct Writer {
    std::span<char, UTC_STAMP_MAX> out;
    std::size_t at = 0;

    void digits(std::uint64_t value, std::size_t width) {
        char reversed[24];
        std::size_t n = 0;
        // The do loop gives 0 one digit; digits come out lowest first and are copied back
        // reversed.
        do {
            reversed[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n < width) {
            reversed[n++] = '0';
        }
        while (n > 0) {
            out[at++] = reversed[--n];
        }
    }
    void put(char c) { out[at++] = c; }
};

}  // namespace

std::size_t write_utc_stamp(std::uint64_t unix_secs, std::span<char, UTC_STAMP_MAX> out) {
    const std::uint64_t days = unix_secs / 86400;
    const std::uint64_t secs_of_day = unix_secs % 86400;

    // Civil date from the day count, with years that start on 1 March so leap days come last.
    const std::uint64_t z = days + 719468;
    // An era is 400 years, or 146097 days. For day 0, z is 719468, era 4, doe 135080, yoe 369, doy
    // 306 and mp 10: 1 January 1970.
    const std::uint64_t era = z / 146097;
    const std::uint64_t doe = z - era * 146097;
    const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::uint64_t mp = (5 * doy + 2) / 153;
    const std::uint64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::uint64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next civil year.
    const std::uint64_t year = yoe + 400 * era + (month <= 2 ? 1 : 0);

    Writer w{out};
    w.digits(year, 4);
    w.put('-');
    w.digits(month, 2);
    w.put('-');
    w.digits(day, 2);
    w.put('T');
    w.digits(secs_of_day / 3600, 2);
    w.put(':');
    w.digits(secs_of_day % 3600 / 60, 2);
    w.put(':');
    w.digits(secs_of_day % 60, 2);
    w.put('Z');
    return w.at;
}

}  // namespace tw
