/*
 * Maps dates to consecutive day numbers and back, and builds validity checks, clamping and
 * stepping on that pair. A date is valid when it survives the round trip through julian_day() and
 * date_from_julian(). Intermediate sums are 64-bit, and a result that does not fit becomes the
 * zero date, which the validity check rejects.
 */
#include "dates/caldate.h"

#include <limits>

namespace varnola {
namespace {

// The conversions are the classic floating-point ones recast as exact integer arithmetic:
// 365.25 = 1461/4, 30.6001 = 306001/10000, 36524.25 = 146097/4, and C++ integer division
// truncates toward zero as the floating-point steps do. The results equal the floating-point
// steps for every day of the years 1 to 3000 and never depend on rounding.
constexpr int64_t kFirstGregorianZ = 2299161;  // Julian Day Number of 15 October 1582

// Very large years give day numbers beyond 32 bits. Pinning them to the limit keeps them out of
// range, so date_from_julian() returns the zero date instead of a wrapped, plausible one.
JulianDay saturate(int64_t v) {
    if (v < std::numeric_limits<JulianDay>::min()) return std::numeric_limits<JulianDay>::min();
    if (v > std::numeric_limits<JulianDay>::max()) return std::numeric_limits<JulianDay>::max();
    return JulianDay(v);
}

constexpr int kMonthDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool is_leap_year(int year) {
    if (year <= 1582) return year % 4 == 0;
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

}  // namespace

JulianDay julian_day(int day, int month, int year) {
    // Integer division rounds negative quotients up towards zero; taking off three quarters first
    // makes it round down.
    const int64_t correction4 = year > 0 ? 0 : 3;  // 0.75, in quarters
    int64_t y = year;
    int64_t m = month;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year.
    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    int64_t b = 0;
    // The shifted year and month still compare in date order: 1 January 1583 is 15821301 here.
    if ((y * 100 + m) * 100 + day >= 15821015) {
        const int64_t a = y / 100;
        b = 2 - a + a / 4;
    }
    // For 1 January 2000, y is 1999, m is 13 and b is -13: 730134 + 428 - 13 + 1 + 1720994 =
    // 2451544.
    return saturate((1461 * y - correction4) / 4 + (306001 * (m + 1)) / 10000 + b + day + 1720994);
}

CalDate date_from_julian(JulianDay j) {
    const int64_t z = int64_t(j) + 1;
    int64_t a = z;
    if (z >= kFirstGregorianZ) {
        const int64_t alpha = (4 * z - 7468865) / 146097;
        a = z + 1 + alpha - alpha / 4;
    }
    const int64_t b = a + 1524;
    const int64_t c = (100 * b - 12210) / 36525;
    const int64_t d = (1461 * c) / 4;
    const int64_t e = (10000 * (b - d)) / 306001;
    const int64_t day = b - d - (306001 * e) / 10000;
    // e of 14 or 15 means January or February, which belong to the next counted year. Day number
    // 2451544 gives c = 6715 and e = 14, hence month 1 of year 2000.
    const int64_t month = e < 14 ? e - 1 : e - 13;
    const int64_t year = month > 2 ? c - 4716 : c - 4715;
    if (day < 1 || day > 31 || month < 1 || month > 12 ||
        year < std::numeric_limits<int16_t>::min() || year > std::numeric_limits<int16_t>::max())
        return CalDate{};
    return CalDate{uint8_t(day), uint8_t(month), int16_t(year)};
}

int day_of_week(JulianDay j) {
    int64_t r = (int64_t(j) + 2) % 7;
    // The remainder of a negative day number is negative; adding 7 keeps the result in 1..7.
    if (r < 0) r += 7;
    return int(r) + 1;
}

bool is_valid_date(int day, int month, int year) {
    if (day < 1 || day > 31 || month < 1 || month > 12 ||
        year < std::numeric_limits<int16_t>::min() || year > std::numeric_limits<int16_t>::max())
        return false;
    // 31 April comes back as 1 May, and 10 October 1582 as 20 October, so neither matches.
    const CalDate back = date_from_julian(julian_day(day, month, year));
    return back.day == day && back.month == month && back.year == year;
}

int days_in_month(int month, int year) {
    if (month < 1 || month > 12) return 0;
    if (year >= 1 && year <= std::numeric_limits<int16_t>::max())
        return month == 2 && is_leap_year(year) ? 29 : kMonthDays[month];
    // Years before 1 follow whatever the conversions make of them; ask them.
    for (int n = 31; n >= 28; --n)
        if (is_valid_date(n, month, year)) return n;
    return 0;
}

bool clamp_date(CalDate& d) {
    if (is_valid_date(d)) return true;
    // The month is settled before the day, whose limit depends on it.
    if (d.month > 12) d.month = 12;
    if (d.month < 1) d.month = 1;
    if (d.day < 1) {
        d.day = 1;
    } else {
        const int last = days_in_month(d.month, d.year);
        if (last > 0 && d.day > last) d.day = uint8_t(last);
    }
    // days_in_month() gives 31 for this month, so the gap needs its own test.
    if (d.year == 1582 && d.month == 10 && d.day > 4 && d.day < 15) d.day = 15;
    return false;
}

CalDate date_plus_days(CalDate d, int32_t n) {
    if (!is_valid_date(d)) return CalDate{};
    const int64_t j = int64_t(julian_day(d)) + n;
    if (j < std::numeric_limits<JulianDay>::min() || j > std::numeric_limits<JulianDay>::max())
        return CalDate{};
    return date_from_julian(JulianDay(j));
}

// On failure d is overwritten with the zero date, which is why step_date() works on a copy.
bool add_days(CalDate& d, int32_t n) {
    d = date_plus_days(d, n);
    return is_valid_date(d);
}

bool step_date(CalDate& d, int32_t days, int32_t months, int32_t years) {
    if (!is_valid_date(d)) return false;
    CalDate r = d;
    if (days != 0 && !add_days(r, days)) return false;
    const int64_t month_index = int64_t(r.year) * 12 + (r.month - 1) + months;
    // Rounds down for negative indexes too, so the month stays in 1..12: index -1 is month 12 of
    // year -1.
    int64_t year = month_index >= 0 ? month_index / 12 : -((-month_index + 11) / 12);
    const int64_t month = month_index - year * 12 + 1;
    year += years;
    if (year < std::numeric_limits<int16_t>::min() || year > std::numeric_limits<int16_t>::max())
        return false;
    r.month = uint8_t(month);
    r.year = int16_t(year);
    // Clamping waits until months and years are both applied: 31 January 2024 plus one month and
    // one year is 28 February 2025.
    clamp_date(r);
    if (!is_valid_date(r)) return false;
    d = r;
    return true;
}

}  // namespace varnola
