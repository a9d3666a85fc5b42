#pragma once
// Moments (a CalDate with a ClockTime) and minute arithmetic across days and months.

#include <cstdint>

#include "dates/cal_types.h"

namespace varnola {

// The time as one 32-bit value: seconds | minute << 8 | hour << 16.
constexpr uint32_t time_value(ClockTime t) {
    return uint32_t(t.seconds) | uint32_t(t.minute) << 8 | uint32_t(t.hour) << 16 |
           uint32_t(t.spare) << 24;
}
constexpr ClockTime time_from_value(uint32_t v) {
    return ClockTime{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// True for hour 0..23, minute 0..59, seconds 0..59 (the spare byte is not looked at).
constexpr bool is_valid_time(ClockTime t) { return t.hour < 24 && t.minute < 60 && t.seconds < 60; }

// Moves the moment n minutes later (earlier for negative n), carrying into the date. The
// seconds stay as they were and the spare byte becomes 0. Returns false and changes nothing
// when the date or time is invalid or the result leaves the representable years.
bool add_minutes(CalDate& date, ClockTime& time, int32_t n);
// The moment n minutes earlier; otherwise as add_minutes.
bool subtract_minutes(CalDate& date, ClockTime& time, uint32_t n);

// Minutes from the first moment to the second (positive when the second is later), exact
// over any span; seconds are not counted.
int64_t minutes_between(CalDate d1, ClockTime t1, CalDate d2, ClockTime t2);

// The minute number: minutes since 1 January 1900 00:00 less one day, so that moment is
// -1440. The year is given apart from the day and month of date.
int64_t minute_number(int year, CalDate date, ClockTime time);

}  // namespace varnola
