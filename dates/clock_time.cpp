/*
 * Does minute arithmetic on a date and time by splitting a minute total into whole days, added to
 * the day number, and a rest within the day. Both movers share move_minutes(), which writes its
 * arguments only after every check has passed.
 */
#include "dates/clock_time.h"

#include <limits>

#include "dates/caldate.h"

namespace varnola {
namespace {

constexpr int64_t kMinutesPerDay = 1440;

// Rounds down where C++ truncates. One minute before 00:00 is total -1, giving day -1 and rest
// 1439, which is 23:59 of the day before.
int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

bool move_minutes(CalDate& date, ClockTime& time, int64_t n) {
    if (!is_valid_date(date) || !is_valid_time(time)) return false;
    const int64_t total = int64_t(time.hour) * 60 + time.minute + n;
    const int64_t days = floor_div(total, kMinutesPerDay);
    const int64_t rest = total - days * kMinutesPerDay;
    const int64_t j = int64_t(julian_day(date)) + days;
    if (j < std::numeric_limits<JulianDay>::min() || j > std::numeric_limits<JulianDay>::max())
        return false;
    const CalDate moved = date_from_julian(JulianDay(j));
    if (!is_valid_date(moved)) return false;
    date = moved;
    time.hour = uint8_t(rest / 60);
    time.minute = uint8_t(rest % 60);
    time.spare = 0;
    return true;
}

int64_t moment_minutes(CalDate d, ClockTime t) {
    return int64_t(julian_day(d)) * kMinutesPerDay + int64_t(t.hour) * 60 + t.minute;
}

}  // namespace

bool add_minutes(CalDate& date, ClockTime& time, int32_t n) { return move_minutes(date, time, n); }

bool subtract_minutes(CalDate& date, ClockTime& time, uint32_t n) {
    // Widened before negating, because negating the unsigned 32-bit value would wrap.
    return move_minutes(date, time, -int64_t(n));
}

int64_t minutes_between(CalDate d1, ClockTime t1, CalDate d2, ClockTime t2) {
    return moment_minutes(d2, t2) - moment_minutes(d1, t1);
}

int64_t minute_number(int year, CalDate date, ClockTime time) {
    const int64_t days =
        int64_t(julian_day(date.day, date.month, year)) - julian_day(1, 1, 1900) - 1;
    return days * kMinutesPerDay + int64_t(time.hour) * 60 + time.minute;
}

}  // namespace varnola
