/*
 * Compares date and time texts with hand-written expectations for several regional settings. Each
 * table row pairs a date and a time with six expected strings, one per formatting function, so a
 * change in padding shows up against the function that made it. The rows hold pointers to the
 * settings objects, which therefore have to live as long as the table. Shortening of overlong
 * settings and the month and day name lookups, including numbers outside their ranges, are checked
 * apart from the table.
 */
#include <gtest/gtest.h>

#include "dates/date_text.h"

namespace varnola {
namespace {

// The initializer takes the seconds first and the hour third, so the arguments are turned round
// here. The casts keep eight bits and check no range, which lets an hour of 200 through for the
// damaged row.
ClockTime hms(int h, int m, int s) { return ClockTime{uint8_t(s), uint8_t(m), uint8_t(h), 0}; }

TEST(DateText, FormsInTheRegionalSettings) {
    const RegionalSettings us;  // the defaults: 12-hour clock, "/", ":", "AM", "PM"
    const RegionalSettings eu = make_regional_settings(1, ".", ".", "vorm", "nachm");
    // Two of these texts are one character too long: "-x" is kept as "-" and "p.m.x" as "p.m.", as
    // the expected rows show.
    const RegionalSettings odd = make_regional_settings(0, "-x", "h", "a.m.", "p.m.x");
    struct Case {
        const RegionalSettings* rs;
        CalDate d;
        ClockTime t;
        const char* date;
        const char* date_long;
        // The time texts differ mainly in blanks and padding. For 9:05 on the 24-hour clock
        // time_seconds has "  9.05.00 " and clock has " 09.05.00 ", while compact is the time text
        // without its first blank.
        const char* time_seconds;
        const char* time;
        const char* compact;
        const char* clock;
    };
    // Midnight and noon both read 12 on the 12-hour clock, and hour 200 reads 8 PM because 200 mod
    // 12 is 8.
    const Case cases[] = {
        {&us,
         {5, 1, 1993},
         hms(14, 5, 9),
         " 01/05/1993",
         " January 5,1993",
         "  2:05:09 PM ",
         "  2:05PM",
         " 2:05PM",
         " 2:05:09 PM "},
        {&us,
         {31, 12, 2000},
         hms(0, 0, 0),
         " 12/31/2000",
         " December 31,2000",
         " 12:00:00 AM ",
         " 12:00AM",
         "12:00AM",
         " 12:00:00 AM "},
        {&us,
         {1, 2, 1993},
         hms(12, 0, 5),
         " 02/01/1993",
         " February 1,1993",
         " 12:00:05 PM ",
         " 12:00PM",
         "12:00PM",
         " 12:00:05 PM "},
        {&us,
         {1, 2, 1993},
         hms(11, 59, 59),
         " 02/01/1993",
         " February 1,1993",
         " 11:59:59 AM ",
         " 11:59AM",
         "11:59AM",
         " 11:59:59 AM "},
        {&eu,
         {5, 1, 1993},
         hms(14, 5, 9),
         " 01.05.1993",
         " January 5,1993",
         " 14.05.09 ",
         " 14.05",
         "14.05",
         " 14.05.09 "},
        {&eu,
         {5, 1, 1993},
         hms(9, 5, 0),
         " 01.05.1993",
         " January 5,1993",
         "  9.05.00 ",
         "  9.05",
         " 9.05",
         " 09.05.00 "},
        {&odd,
         {9, 11, 1993},
         hms(23, 7, 1),
         " 11-09-1993",
         " November 9,1993",
         " 11h07h01 p.m. ",
         " 11h07p.m.",
         "11h07p.m.",
         " 11h07h01 p.m. "},
        {&odd,
         {9, 11, 1993},
         hms(1, 7, 1),
         " 11-09-1993",
         " November 9,1993",
         "  1h07h01 a.m. ",
         "  1h07a.m.",
         " 1h07a.m.",
         " 1h07h01 a.m. "},
        // Damaged bytes still give a text, with no name for a month that does not exist.
        {&us,
         {255, 13, -1},
         hms(200, 99, 99),
         " 13/255/-1",
         "  255,-1",
         "  8:99:99 PM ",
         "  8:99PM",
         " 8:99PM",
         " 8:99:99 PM "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(format_date(c.d, *c.rs), c.date);
        EXPECT_EQ(format_date_long(c.d, *c.rs), c.date_long);
        EXPECT_EQ(format_time_seconds(c.t, *c.rs), c.time_seconds);
        EXPECT_EQ(format_time(c.t, *c.rs), c.time);
        EXPECT_EQ(format_time_compact(c.t, *c.rs), c.compact);
        EXPECT_EQ(format_clock_text(c.t, *c.rs), c.clock);
    }
    // Separators keep one character and AM/PM texts four, counted in characters.
    const RegionalSettings wide = make_regional_settings(
        7, "\xC2\xB7/", "", "\xE5\x8D\x88\xE5\x89\x8D\xE5\x89\x8D\xE5\x89\x8D\xE5\x89\x8D",
        "PMPMPM");
    // The middle dot takes two bytes in UTF-8, so a cut after one byte would leave half a
    // character.
    EXPECT_EQ(wide.sDate, "\xC2\xB7");
    EXPECT_EQ(wide.sTime, "");
    EXPECT_EQ(wide.s1159, "\xE5\x8D\x88\xE5\x89\x8D\xE5\x89\x8D\xE5\x89\x8D");
    EXPECT_EQ(wide.s2359, "PMPM");
    EXPECT_EQ(wide.iTime, 7);
    // With an empty separator the hour 1 and the minutes 00 run together as "100". An iTime of 7
    // is kept and gives the 12-hour form.
    EXPECT_EQ(format_time(hms(13, 0, 0), wide), "  100PMPM");
}

TEST(DateText, NameTables) {
    EXPECT_EQ(month_name(1), "January");
    EXPECT_EQ(month_name(12), "December");
    EXPECT_EQ(short_month_name(9), "Sep");
    EXPECT_EQ(day_name(1), "Sunday");
    EXPECT_EQ(day_name(7), "Saturday");
    EXPECT_EQ(short_day_name(5), "Thur");
    EXPECT_EQ(short_day_name(4), "Wed");
    // Numbers outside the table give an empty name, and 0 is outside because months count from 1.
    for (int bad : {-1, 0, 13, 255}) {
        EXPECT_EQ(month_name(bad), "");
        EXPECT_EQ(short_month_name(bad), "");
    }
    EXPECT_EQ(day_name(0), "");
    EXPECT_EQ(short_day_name(8), "");
}

}  // namespace
}  // namespace varnola
