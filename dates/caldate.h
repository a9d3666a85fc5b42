#pragma once
// Calendar arithmetic on CalDate through day numbers. Nothing else in the program knows how
// long a month is.
//
// Dates up to 4 October 1582 are read in the Julian calendar, dates from 15 October 1582 on
// in the Gregorian one; the two days have consecutive day numbers (2299159, 2299160), and the
// ten days between them are not dates. Any bytes a damaged record holds may be passed to every
// function here: nothing loops, overflows or reads out of bounds, and an invalid date is
// reported as invalid.

#include <cstdint>

#include "dates/cal_types.h"

namespace varnola {

// The date as one 32-bit value: day | month << 8 | year << 16. Ordering these values as
// signed numbers orders valid dates by date.
constexpr uint32_t date_value(CalDate d) {
    return uint32_t(d.day) | uint32_t(d.month) << 8 | uint32_t(uint16_t(d.year)) << 16;
}
constexpr CalDate date_from_value(uint32_t v) {
    return CalDate{uint8_t(v), uint8_t(v >> 8), int16_t(uint16_t(v >> 16))};
}

// The day number of day, month, year; one less than the astronomical Julian Day Number
// (1 January 2000 is 2451544). Out-of-range days and months are read arithmetically (day 0 is
// the last day of the month before, day 31 of month 2 lies in March); the result of an
// invalid date is defined but means nothing else.
JulianDay julian_day(int day, int month, int year);
inline JulianDay julian_day(CalDate d) { return julian_day(d.day, d.month, d.year); }

// The date of a day number. A day number whose year lies outside -32768..32767 gives the
// invalid date 0.0.0.
CalDate date_from_julian(JulianDay j);

// 1 = Sunday .. 7 = Saturday.
int day_of_week(JulianDay j);
inline int day_of_week(CalDate d) { return day_of_week(julian_day(d)); }

// True when the three name a real date (not 31 April, not 29 February of a common year, not
// 5..14 October 1582, not month 0 or 13).
bool is_valid_date(int day, int month, int year);
inline bool is_valid_date(CalDate d) { return is_valid_date(d.day, d.month, d.year); }

// The last day of the month (28..31), or 0 for a month outside 1..12.
int days_in_month(int month, int year);

// Returns true when d was a valid date, leaving it untouched. Otherwise moves it into range
// and returns false: month above 12 becomes 12, below 1 becomes 1; day 0 becomes 1, a day
// past the end of the month becomes the last day, a day of the October 1582 gap becomes
// 15 October 1582. The year is never changed; a year outside the representable range of
// days leaves the date invalid.
bool clamp_date(CalDate& d);

// The date n days later (earlier for negative n). When d is not a valid date, or the result
// falls outside the representable years, the result is the invalid date 0.0.0 and add_days
// returns false.
bool add_days(CalDate& d, int32_t n);
CalDate date_plus_days(CalDate d, int32_t n);

// Steps d by days, then by months (any number, carried into the year), then by years; the day
// is then clamped to the target month, so 31 January + 1 month is 28 or 29 February and
// 29 February + 1 year is 28 February. Returns false and leaves d unchanged when d is not a
// valid date or the result would leave the representable years.
bool step_date(CalDate& d, int32_t days, int32_t months, int32_t years);

}  // namespace varnola
