/*
 * Tests minute arithmetic on a date and time pair, and the detection of a new day. Adding,
 * subtracting and measuring minutes are checked against each other, first on chosen cases and then
 * on random moments, so an error in one direction shows up as a mismatch in the other. The last
 * test drives refresh_today through a sequence of clock readings that share one Today, so its
 * steps depend on their order.
 */
#include <gtest/gtest.h>

#include <random>

#include "dates/caldate.h"
#include "dates/clock_time.h"
#include "dates/date_today.h"

namespace varnola {
namespace {

// Takes the hour first, whereas ClockTime is filled with seconds first and the spare byte last.
ClockTime hm(int h, int m, int s = 0) { return ClockTime{uint8_t(s), uint8_t(m), uint8_t(h), 0}; }

TEST(ClockTime, AddAndSubtractMinutes) {
    struct Case {
        CalDate d;
        ClockTime t;
        int64_t n;
        CalDate d2;
        ClockTime t2;
    };
    // The two largest steps are the limits of int32_t: 2147483647 minutes are 1491308 days and 127
    // minutes, hence 2:07. The lower limit rounds down to -1491309 days, leaving 1312 minutes,
    // which is 21:52.
    const Case cases[] = {
        {{31, 12, 1993}, hm(23, 30), 45, {1, 1, 1994}, hm(0, 15)},
        {{1, 3, 1993}, hm(0, 10), -20, {28, 2, 1993}, hm(23, 50)},
        {{1, 3, 1992}, hm(0, 10), -20, {29, 2, 1992}, hm(23, 50)},
        {{5, 5, 1993}, hm(10, 30), -90, {5, 5, 1993}, hm(9, 0)},
        {{5, 5, 1993}, hm(5, 0), -1440, {4, 5, 1993}, hm(5, 0)},
        {{5, 5, 1993}, hm(0, 0), -1, {4, 5, 1993}, hm(23, 59)},
        {{5, 5, 1993}, hm(0, 0), -2880, {3, 5, 1993}, hm(0, 0)},
        {{5, 5, 1993}, hm(9, 45, 17), 10, {5, 5, 1993}, hm(9, 55, 17)},
        {{28, 2, 2100}, hm(23, 0), 60, {1, 3, 2100}, hm(0, 0)},
        {{1, 1, 1993}, hm(0, 0), 2147483647LL, date_plus_days({1, 1, 1993}, 1491308), hm(2, 7)},
        {{1, 1, 1993}, hm(0, 0), -2147483648LL, date_plus_days({1, 1, 1993}, -1491309), hm(21, 52)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.d.day) << "." << int(c.d.month) << " "
                                        << int(c.t.hour) << ":" << int(c.t.minute) << " " << c.n);
        CalDate d = c.d;
        ClockTime t = c.t;
        // The expected times hold 0 in the spare byte, so a nonzero value here must not show up in
        // the comparison of the results.
        t.spare = 9;
        // subtract_minutes takes an unsigned amount. The negation happens in 64 bits, so
        // 2147483648 is still representable.
        ASSERT_TRUE(c.n >= 0 ? add_minutes(d, t, int32_t(c.n))
                             : subtract_minutes(d, t, uint32_t(-c.n)));
        EXPECT_EQ(d, c.d2);
        EXPECT_EQ(t, c.t2);
        if (c.n >= INT32_MIN && c.n <= INT32_MAX) {
            d = c.d;
            t = c.t;
            // Negative steps go through add_minutes here, so both functions must land on the same
            // moment.
            ASSERT_TRUE(add_minutes(d, t, int32_t(c.n)));
            EXPECT_EQ(d, c.d2);
            EXPECT_EQ(t, c.t2);
        }
        EXPECT_EQ(minutes_between(c.d, c.t, c.d2, c.t2), c.n);
    }
    CalDate bad{31, 4, 1993};
    ClockTime t = hm(10, 0);
    EXPECT_FALSE(add_minutes(bad, t, 5));
    CalDate d{5, 5, 1993};
    t = hm(24, 0);
    // Hour 24 is refused, and the date must stay as it was.
    EXPECT_FALSE(add_minutes(d, t, 5));
    EXPECT_EQ(d, (CalDate{5, 5, 1993}));
    d = CalDate{31, 12, 32767};
    t = hm(23, 59);
    // Midnight would lead past the last year a CalDate can hold, so the call fails and the time
    // keeps its value.
    EXPECT_FALSE(add_minutes(d, t, 1));
    EXPECT_EQ(t, hm(23, 59));
}

TEST(ClockTime, MinutesBetweenIsExactAcrossCenturies) {
    EXPECT_EQ(minutes_between({1, 1, 1993}, hm(9, 0), {2, 1, 1993}, hm(10, 30)), 1530);
    EXPECT_EQ(minutes_between({2, 1, 1993}, hm(10, 30), {1, 1, 1993}, hm(9, 0)), -1530);
    // Neither 1900 nor 2100 is a leap year, so 1 March follows 28 February after one day, 1440
    // minutes.
    EXPECT_EQ(minutes_between({28, 2, 1900}, hm(0, 0), {1, 3, 1900}, hm(0, 0)), 1440);
    EXPECT_EQ(minutes_between({28, 2, 2100}, hm(0, 0), {1, 3, 2100}, hm(0, 0)), 1440);
    EXPECT_EQ(minutes_between({1, 1, 1}, hm(0, 0), {31, 12, 3000}, hm(23, 59)),
              (int64_t(julian_day(31, 12, 3000)) - julian_day(1, 1, 1)) * 1440 + 1439);
    // Random moments: moving by the difference reaches the other moment.
    std::mt19937 rng(3);
    const JulianDay lo = julian_day(1, 1, 1800), hi = julian_day(31, 12, 2200);
    for (int i = 0; i < 20000; ++i) {
        // The remainder keeps the first date within 1800 to 2200, and the second lies in the first
        // 3000 days of that span. The distance stays below about 211 million minutes, so the
        // 32-bit casts below lose nothing.
        const CalDate a = date_from_julian(lo + JulianDay(rng() % uint32_t(hi - lo)));
        const CalDate b = date_from_julian(lo + JulianDay(rng() % 3000));
        const ClockTime ta = hm(rng() % 24, rng() % 60), tb = hm(rng() % 24, rng() % 60);
        const int64_t n = minutes_between(a, ta, b, tb);
        CalDate d = a;
        ClockTime t = ta;
        ASSERT_TRUE(n >= 0 ? add_minutes(d, t, int32_t(n)) : subtract_minutes(d, t, uint32_t(-n)));
        ASSERT_EQ(d, b);
        ASSERT_EQ(t, tb);
    }
}

TEST(ClockTime, MinuteNumber) {
    // Minute 0 is 2 January 1900 at 0:00, so the day before gives -1440. This is why the formula
    // below subtracts one more day; its 570 is 9:30 in minutes.
    EXPECT_EQ(minute_number(1900, {1, 1, 0}, hm(0, 0)), -1440);
    EXPECT_EQ(minute_number(1900, {2, 1, 0}, hm(1, 5)), 65);
    EXPECT_EQ(minute_number(1993, {5, 1, 1993}, hm(9, 30)),
              (int64_t(julian_day(5, 1, 1993)) - julian_day(1, 1, 1900) - 1) * 1440 + 570);
    // The year argument, not the date's own year, is used.
    EXPECT_EQ(minute_number(1993, {5, 1, 0}, hm(9, 30)),
              minute_number(1993, {5, 1, 1993}, hm(9, 30)));
}

// No weekday is passed in, so the weekdays expected below have to come from the date itself.
LocalMoment moment(int y, int m, int d, int h, int mi) { return LocalMoment{y, m, d, h, mi, 0, 0}; }

TEST(Today, ChangesWheneverTheDateDiffers) {
    Today today = today_from_moment(moment(1993, 5, 10, 23, 59));
    EXPECT_EQ(today.date, (CalDate{10, 5, 1993}));
    EXPECT_EQ(today.weekday, 2);
    // The same date must report no change, which keeps a caller from redoing its work on each
    // tick.
    EXPECT_FALSE(refresh_today(today, moment(1993, 5, 10, 23, 59)));
    EXPECT_TRUE(refresh_today(today, moment(1993, 5, 11, 0, 0)));
    EXPECT_EQ(today.date, (CalDate{11, 5, 1993}));
    EXPECT_EQ(today.weekday, 3);
    // A machine that slept over midnight wakes at 07:12: today still moves.
    EXPECT_TRUE(refresh_today(today, moment(1993, 5, 13, 7, 12)));
    EXPECT_EQ(today.date, (CalDate{13, 5, 1993}));
    EXPECT_FALSE(refresh_today(today, moment(1993, 5, 13, 7, 13)));
    // The clock set back a day.
    EXPECT_TRUE(refresh_today(today, moment(1993, 5, 12, 7, 13)));
    EXPECT_EQ(today.weekday, 4);
}

}  // namespace
}  // namespace varnola
