/*
 * Checks the calendar arithmetic against independent calculations: a floating-point version of the
 * conversions, a Julian calendar formula and the <chrono> calendar. One test walks each day of the
 * years 1 to 3000 with its own counter, including the jump from 4 to 15 October 1582. The others
 * pin down known values, month lengths, clamping and stepping, and then feed random bytes to the
 * functions to check that results stay consistent outside the ordinary range.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>

#include "dates/caldate.h"

namespace varnola {
namespace {

namespace chr = std::chrono;

// The day-number conversions as first written with doubles. Our integer arithmetic must
// give the same numbers for every day of the years 1 to 3000.
int64_t float_julian_day(int day, int month, int year) {
    // Must be fixed before January and February move into the previous year, because it depends on
    // the year as given.
    const double correction = year > 0 ? 0.0 : 0.75;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year. For 1 January 2000 the sum is 730134 + 428 - 13 + 1 +
    // 1720994 = 2451544.
    if (month <= 2) {
        year -= 1;
        month += 12;
    }
    int64_t b = 0;
    // Packs the date as yyyymmdd to compare it with 15 October 1582. The Gregorian century
    // correction b applies from that day on and stays 0 before it.
    if (double((year * 100 + month) * 100 + day) >= 15821015.0) {
        const int a = year / 100;
        b = 2 - a + a / 4;
    }
    return int64_t(std::trunc(365.25 * year - correction)) +
           int64_t(std::trunc(30.6001 * (month + 1))) + b + day + 1720994;
}

CalDate float_date_from_julian(int64_t j) {
    // The inverse of float_julian_day. For day 2451544, z is 2451545, a 2451558, b 2453082, c
    // 6715, d 2452653 and e 14, which gives day 429 - 428 = 1, month 14 - 13 = 1 and year 6715 -
    // 4715 = 2000.
    const int64_t z = j + 1;
    int64_t a = z;
    // z is one above the day number, so this threshold is day 2299160, which is 15 October 1582.
    if (z >= 2299161) {
        const int64_t alpha = int64_t(std::trunc((double(z) - 1867216.25) * (1 / 36524.25)));
        a = z + 1 + alpha - alpha / 4;
    }
    const int64_t b = a + 1524;
    const int64_t c = int64_t(std::trunc((double(b) - 122.1) * (1 / 365.25)));
    const int64_t d = int64_t(std::trunc(double(c) * 365.25));
    const int64_t e = int64_t(std::trunc(double(b - d) * (1 / 30.6001)));
    const int64_t day = b - d - int64_t(std::trunc(double(e) * 30.6001));
    const int64_t month = e < 13.5 ? e - 1 : e - 13;
    const int64_t year = month > 2.5 ? c - 4716 : c - 4715;
    return CalDate{uint8_t(day), uint8_t(month), int16_t(year)};
}

// The Julian calendar's own rule (every fourth year a leap year), as a day number.
int64_t julian_calendar_day(int d, int m, int y) {
    // a is 1 for January and February and 0 otherwise, so the counted year begins in March and mm
    // runs from 0 to 11.
    const int a = (14 - m) / 12;
    const int64_t yy = y + 4800 - a;
    const int mm = m + 12 * a - 3;
    // The final - 1 brings the usual Julian day number to the numbering used here. For 4 October
    // 1582 this is 4 + 214 + 2329430 + 1595 - 32084 = 2299159.
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - 32083 - 1;
}

constexpr int64_t kUnixEpochDay = 2440587;  // day number of 1 January 1970

TEST(CalDate, EveryDayOfYears1To3000MatchesTheCalendars) {
    // Walk day by day with an independent counter; before the reform the Julian rule is
    // the oracle, from 15 October 1582 on <chrono>'s proleptic Gregorian calendar.
    int64_t expected = julian_calendar_day(1, 1, 1);
    // The limit is tested once per year, so a systematic error stops the walk early instead of
    // reporting every day. The check after the loops then fails as well, because the counter has
    // not reached the year 3001.
    int failures = 0;
    for (int y = 1; y <= 3000 && failures < 10; ++y) {
        for (int m = 1; m <= 12; ++m) {
            for (int d = 1; d <= 31; ++d) {
                const bool gregorian = y > 1582 || (y == 1582 && (m > 10 || (m == 10 && d >= 15)));
                bool real;
                int weekday;
                if (gregorian) {
                    const chr::year_month_day ymd{chr::year(y), chr::month(m), chr::day(d)};
                    real = ymd.ok();
                    if (real) {
                        const chr::sys_days sd{ymd};
                        EXPECT_EQ(sd.time_since_epoch().count() + kUnixEpochDay, expected);
                        // c_encoding counts from 0 for Sunday, while weekdays here run from 1 for
                        // Sunday to 7 for Saturday.
                        weekday = int(chr::weekday(sd).c_encoding()) + 1;
                    }
                } else {
                    const bool leap = y % 4 == 0;
                    const int len[13] = {0,  31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31,
                                         30, 31};
                    // Days from 15 October 1582 on take the other branch, so the extra condition
                    // rules out exactly 5 to 14 October.
                    real = d <= len[m] && !(y == 1582 && m == 10 && d > 4);
                    if (real) {
                        EXPECT_EQ(julian_calendar_day(d, m, y), expected);
                    }
                    // Derives the weekday from the counter alone: for 4 October 1582, (2299159 +
                    // 2) % 7 is 4, which gives 5, a Thursday.
                    weekday = int(((expected + 2) % 7 + 7) % 7) + 1;
                }
                if (!real) {
                    // Dates that do not exist must be refused, and the counter does not advance
                    // for them.
                    if (is_valid_date(d, m, y)) {
                        ADD_FAILURE() << d << "." << m << "." << y << " taken as valid";
                        ++failures;
                    }
                    continue;
                }
                const CalDate date{uint8_t(d), uint8_t(m), int16_t(y)};
                const JulianDay j = julian_day(date);
                const CalDate back = date_from_julian(j);
                // Each real day has to agree in both directions: date to number, number to date,
                // validity, weekday and both floating-point conversions.
                if (j != expected || !(back == date) || !is_valid_date(date) ||
                    day_of_week(j) != weekday || j != float_julian_day(d, m, y) ||
                    !(float_date_from_julian(j) == date)) {
                    ADD_FAILURE() << d << "." << m << "." << y << ": day " << j << " expected "
                                  << expected << ", back " << int(back.day) << "."
                                  << int(back.month) << "." << back.year << ", weekday "
                                  << day_of_week(j) << " expected " << weekday;
                    ++failures;
                }
                // The day after 4 October is 15 October, whose number is taken from julian_day
                // itself. The <chrono> comparison then checks that value independently when the
                // walk reaches the day.
                if (!(y == 1582 && m == 10 && d == 4))
                    ++expected;
                else
                    expected = julian_day(15, 10, 1582);
            }
        }
    }
    EXPECT_EQ(expected, julian_day(1, 1, 3001));
}

TEST(CalDate, KnownDayNumbersAndWeekdays) {
    struct Case {
        int d, m, y;
        JulianDay j;
        // 0 leaves the weekday unchecked, as for 31 December 3000.
        int weekday;
    };
    // 4 and 15 October 1582 have consecutive numbers and weekdays, since the calendar reform
    // skipped dates but no days.
    const Case cases[] = {
        {1, 1, 2000, 2451544, 7},   {2, 1, 2000, 2451545, 1}, {4, 10, 1582, 2299159, 5},
        {15, 10, 1582, 2299160, 6}, {1, 1, 1900, 2415020, 2}, {31, 12, 3000, 2817151, 0},
        {29, 2, 2000, 2451603, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.d << "." << c.m << "." << c.y);
        EXPECT_EQ(julian_day(c.d, c.m, c.y), c.j);
        if (c.weekday) {
            EXPECT_EQ(day_of_week(c.j), c.weekday);
        }
        EXPECT_EQ(date_from_julian(c.j), (CalDate{uint8_t(c.d), uint8_t(c.m), int16_t(c.y)}));
    }
    // Century years not divisible by 400 have no 29 February in the Gregorian calendar.
    EXPECT_FALSE(is_valid_date(29, 2, 1900));
    EXPECT_FALSE(is_valid_date(29, 2, 2100));
    EXPECT_TRUE(is_valid_date(29, 2, 1500));  // a Julian leap year
    EXPECT_FALSE(is_valid_date(10, 10, 1582));
    // Day 0 is the last day of the month before; day 31 of February lies in March.
    EXPECT_EQ(julian_day(0, 3, 1993), julian_day(28, 2, 1993));
    EXPECT_EQ(julian_day(31, 2, 1993), julian_day(3, 3, 1993));
    // The packed value holds the day in the low byte, the month in the next and the year in the
    // upper 16 bits. The next check shows that a negative year survives the round trip.
    EXPECT_EQ(date_value(CalDate{5, 1, 1993}), 5u | 1u << 8 | 1993u << 16);
    EXPECT_EQ(date_from_value(date_value(CalDate{5, 1, -3})), (CalDate{5, 1, -3}));
}

TEST(CalDate, DaysInMonthAndClamp) {
    EXPECT_EQ(days_in_month(2, 2000), 29);
    EXPECT_EQ(days_in_month(2, 1900), 28);
    EXPECT_EQ(days_in_month(2, 1500), 29);
    EXPECT_EQ(days_in_month(4, 1993), 30);
    // October 1582 still reports 31 although ten of its dates are missing: the result is the
    // highest day, not the number of days.
    EXPECT_EQ(days_in_month(10, 1582), 31);
    EXPECT_EQ(days_in_month(0, 1993), 0);
    EXPECT_EQ(days_in_month(13, 1993), 0);
    EXPECT_EQ(days_in_month(200, 1993), 0);
    // The month's length is its highest valid day, also before year 1.
    for (int y : {-32768, -4713, -1, 0, 1, 4, 100, 1582, 1600, 1700, 2000, 3000, 32767})
        for (int m = 1; m <= 12; ++m) {
            // Keeps the last valid day rather than counting the valid ones, so the gap in October
            // 1582 does not matter.
            int highest = 0;
            for (int d = 1; d <= 31; ++d)
                if (is_valid_date(d, m, y)) highest = d;
            EXPECT_EQ(days_in_month(m, y), highest) << m << "/" << y;
        }

    struct Case {
        CalDate in;
        bool valid;
        CalDate out;
    };
    // The month is brought into range before the day is judged: 255.0.1993 becomes month 1 and
    // then day 31. A date in the 1582 gap moves forward to the 15th. The return value tells
    // whether the input was already valid.
    const Case cases[] = {
        {{31, 4, 1993}, false, {30, 4, 1993}},  {{15, 13, 1993}, false, {15, 12, 1993}},
        {{0, 5, 1993}, false, {1, 5, 1993}},    {{31, 2, 1992}, false, {29, 2, 1992}},
        {{255, 0, 1993}, false, {31, 1, 1993}}, {{10, 10, 1582}, false, {15, 10, 1582}},
        {{5, 1, 1993}, true, {5, 1, 1993}},
    };
    for (const Case& c : cases) {
        CalDate d = c.in;
        EXPECT_EQ(clamp_date(d), c.valid);
        EXPECT_EQ(d, c.out) << int(c.in.day) << "." << int(c.in.month);
        EXPECT_TRUE(is_valid_date(d));
    }
}

TEST(CalDate, AddDaysAndStepDate) {
    CalDate d{28, 2, 1993};
    EXPECT_TRUE(add_days(d, 1));
    EXPECT_EQ(d, (CalDate{1, 3, 1993}));
    EXPECT_EQ(date_plus_days(CalDate{1, 1, 1993}, 40000),
              date_from_julian(julian_day(1, 1, 1993) + 40000));
    EXPECT_EQ(date_plus_days(CalDate{1, 1, 1993}, -40000),
              date_from_julian(julian_day(1, 1, 1993) - 40000));
    EXPECT_EQ(date_plus_days(CalDate{31, 4, 1993}, 1), CalDate{});  // invalid in, invalid out
    d = CalDate{31, 12, 32767};
    // Going past the largest int16_t year returns false and leaves an invalid date in d, unlike
    // step_date, whose failing cases below expect the date unchanged.
    EXPECT_FALSE(add_days(d, 1));
    EXPECT_FALSE(is_valid_date(d));
    EXPECT_EQ(date_plus_days(CalDate{1, 1, 1993}, std::numeric_limits<int32_t>::max()), CalDate{});

    struct Case {
        CalDate in;
        int days, months, years;
        bool ok;
        CalDate out;
    };
    // A day that the target month lacks falls back to its last day, so 31 January 1993 plus a
    // month is 28 February. Month counts may span years: 255 months are 21 years and 3 months,
    // from June 1993 to September 2014.
    const Case cases[] = {
        {{15, 12, 1993}, 0, 1, 0, true, {15, 1, 1994}},
        {{15, 1, 1994}, 0, -1, 0, true, {15, 12, 1993}},
        {{31, 1, 1993}, 0, 1, 0, true, {28, 2, 1993}},
        {{31, 1, 1992}, 0, 1, 0, true, {29, 2, 1992}},
        {{29, 2, 1992}, 0, 0, 1, true, {28, 2, 1993}},
        {{29, 2, 1992}, 0, 0, 4, true, {29, 2, 1996}},
        {{31, 3, 1993}, 0, -1, 0, true, {28, 2, 1993}},
        {{15, 6, 1993}, 0, 30, 0, true, {15, 12, 1995}},
        {{15, 6, 1993}, 0, -30, 0, true, {15, 12, 1990}},
        {{15, 6, 1993}, 0, 255, 0, true, {15, 9, 2014}},
        {{31, 12, 1993}, 1, 0, 0, true, {1, 1, 1994}},
        {{31, 12, 1993}, 1, 2, 0, true, {1, 3, 1994}},
        {{10, 9, 1582}, 0, 1, 0, true, {15, 10, 1582}},
        {{15, 6, 32767}, 0, 7, 0, false, {15, 6, 32767}},
        {{15, 6, 1993}, 0, 0, 40000, false, {15, 6, 1993}},
        {{31, 2, 1993}, 0, 1, 0, false, {31, 2, 1993}},
    };
    for (const Case& c : cases) {
        CalDate got = c.in;
        SCOPED_TRACE(testing::Message()
                     << int(c.in.day) << "." << int(c.in.month) << "." << c.in.year << " " << c.days
                     << "/" << c.months << "/" << c.years);
        EXPECT_EQ(step_date(got, c.days, c.months, c.years), c.ok);
        EXPECT_EQ(got, c.out) << int(got.day) << "." << int(got.month) << "." << got.year;
    }
}

TEST(CalDate, AnyBytesAreHandled) {
    // Random bytes and the extremes never crash, and whatever is called valid converts back.
    std::mt19937 rng(7);
    for (int i = 0; i < 200000; ++i) {
        const uint32_t v = rng();
        // The first 16 rounds use extremes: odd ones set all bits, which gives day 255, month 255
        // and year -1, and even ones give years close to -32768. For i = 2 the value 0x80020202 is
        // 2.2.-32766.
        CalDate d =
            date_from_value(i < 16 ? (i & 1 ? 0xFFFFFFFFu : 0x80000000u | (i * 0x010101u)) : v);
        if (is_valid_date(d)) {
            EXPECT_EQ(date_from_julian(julian_day(d)), d);
        } else {
            EXPECT_EQ(date_plus_days(d, 1), CalDate{});
        }
        const int n = days_in_month(d.month, d.year);
        EXPECT_TRUE(n == 0 || (n >= 28 && n <= 31));
        const int w = day_of_week(JulianDay(rng()));
        EXPECT_TRUE(w >= 1 && w <= 7);
        const CalDate f = date_from_julian(JulianDay(rng()));
        // An arbitrary day number may give the empty date or a valid one; for years before 1 the
        // result is not checked further.
        EXPECT_TRUE(f == CalDate{} || is_valid_date(f) || f.year < 1)
            << int(f.day) << "." << int(f.month) << "." << f.year;
        CalDate c = d;
        clamp_date(c);
        if (c.year >= 1) {
            EXPECT_TRUE(is_valid_date(c));
        }
        CalDate s = d;
        // The outcome is not examined; the call only has to cope with arbitrary steps in all three
        // arguments.
        step_date(s, int32_t(rng()), int32_t(rng()), int32_t(rng()));
    }
    // The extreme day numbers lie far outside the years a CalDate can hold, so the empty date is
    // expected.
    EXPECT_EQ(date_from_julian(std::numeric_limits<JulianDay>::max()), CalDate{});
    EXPECT_EQ(date_from_julian(std::numeric_limits<JulianDay>::min()), CalDate{});
}

}  // namespace
}  // namespace varnola
