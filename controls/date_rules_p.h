#pragma once
// Date rules the fields and the time bar need until the shared calendar arithmetic is
// available to this library; kept minimal on purpose and replaced by it then.

#include "sched/cal_types.h"

namespace varnola::controls_detail {

inline bool is_leap_year(int y) {
    if (y <= 1582) return y % 4 == 0;  // Julian calendar
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

inline int days_in_month(int month, int year) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 31;
    return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Month into 1..12, then day into 1..the month's last day; the year is never changed.
inline CalDate clamp_date(CalDate d) {
    if (d.month < 1) d.month = 1;
    if (d.month > 12) d.month = 12;
    if (d.day < 1) d.day = 1;
    const int last = days_in_month(d.month, d.year);
    if (d.day > last) d.day = static_cast<uint8_t>(last);
    return d;
}

// The date n days later (n = +1 or -1 is all the controls need).
inline CalDate next_day(CalDate d, int n) {
    d = clamp_date(d);
    if (n > 0) {
        if (d.day < days_in_month(d.month, d.year)) {
            ++d.day;
        } else {
            d.day = 1;
            if (++d.month > 12) d.month = 1, ++d.year;
        }
    } else if (n < 0) {
        if (d.day > 1) {
            --d.day;
        } else {
            if (--d.month < 1) d.month = 12, --d.year;
            d.day = static_cast<uint8_t>(days_in_month(d.month, d.year));
        }
    }
    return d;
}

inline long date_key(CalDate d) { return (long(d.year) * 16 + d.month) * 32 + d.day; }

}  // namespace varnola::controls_detail

namespace varnola::controls_detail {

// Days since 1 March of year 0 on the proleptic Gregorian calendar; only differences are
// used, over the short spans the time bar shows.
inline long day_number(CalDate d) {
    long y = d.year - (d.month <= 2 ? 1 : 0);
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long mp = (d.month + 9) % 12;
    const long doy = (153 * mp + 2) / 5 + d.day - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}

inline CalDate add_days(CalDate d, long n) {
    while (n > 0) d = next_day(d, 1), --n;
    while (n < 0) d = next_day(d, -1), ++n;
    return d;
}

}  // namespace varnola::controls_detail
