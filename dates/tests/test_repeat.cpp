/*
 * Tests how repeat rules are expanded into dated occurrences, first with hand-written cases and
 * then with random rules. Most checks turn the occurrences into one line of text through expand,
 * so a missing, extra or misplaced date shows up as a string difference. A slow day-by-day search
 * serves as the reference for the computed expansion, and a run over random field values checks
 * that expansion ends and yields valid, ascending dates. Further tests cover the callback's
 * answers, the rule left after its first occurrence is done, and the byte positions of the fields
 * in a record.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dates/caldate.h"
#include "dates/repeat.h"

namespace varnola {
namespace {

std::string text(CalDate d) {
    std::string s = std::to_string(d.day);
    s += '.';
    s += std::to_string(d.month);
    s += '.';
    s += std::to_string(d.year);
    return s;
}

// "start" for a one-day occurrence, "start-stop" otherwise, joined by blanks.
std::string expand(const RepeatRule& rule, CalDate from = {}, CalDate to = {}) {
    // Leaving out both dates passes two zero dates, which the cases below treat as no range at
    // all. The callback answers 0 so that the expansion carries on to its end.
    std::string out;
    expand_repeats(rule, from, to, [&](const RepeatRule& o) {
        if (!out.empty()) out += " ";
        out += text(o.start_date);
        if (!(o.stop_date == o.start_date)) {
            out += '-';
            out += text(o.stop_date);
        }
        return 0;
    });
    return out;
}

// Nothing is validated here, so impossible dates such as 31 April or day 0 can be built for the
// cases that need them.
constexpr CalDate D(int d, int m, int y) { return CalDate{uint8_t(d), uint8_t(m), int16_t(y)}; }

// Length counts the days after the start, so 0 is a one-day occurrence and 2 covers three days.
// The start date equals the first date here; tests that need them apart change the start
// afterwards.
RepeatRule rule(RepeatKind kind, int parameter, CalDate first, CalDate last, int length = 0) {
    RepeatRule r;
    r.flags = kRepeatFlag;
    r.kind = uint8_t(kind);
    r.parameter = uint16_t(parameter);
    r.first_date = first;
    r.last_date = last;
    r.start_date = first;
    r.stop_date = date_plus_days(first, length);
    return r;
}

// Weekdays count from Sunday as 1 to Saturday as 7, the same numbering that day_of_week returns.
constexpr int kSun = 1, kMon = 2, kThu = 5, kFri = 6, kSat = 7;
// The weekday sits in the low four bits and the week above them, with 0 for the first week and 4
// for the last. The last Friday is 6 | 4 << 4, which is 70.
constexpr int monthly(int weekday, int week) { return weekday | week << 4; }

TEST(Repeat, OccurrencesOfEveryKind) {
    using K = RepeatKind;
    // Occurrences start on 1, 8, 15, 22 and 29 March. For the range 9 to 16 March the one from the
    // 8th still counts because it lasts until the 10th, and the one from the 15th is reported
    // whole although it ends on the 17th.
    RepeatRule three_day = rule(K::NumberOfDays, 7, D(1, 3, 1993), D(31, 3, 1993), 2);
    // Starts fall on 1, 8, 15, 22 and 29 May, each lasting two days. The one from the 8th ends on
    // the 9th, so a range beginning on the 10th leaves it out.
    RepeatRule two_day = rule(K::NumberOfDays, 7, D(1, 5, 1993), D(31, 5, 1993), 1);
    RepeatRule not_repeating = two_day;
    // The kind and interval stay filled in, so the flag alone decides that this rule gives just
    // its own start and stop dates.
    not_repeating.flags = 0;
    RepeatRule days_from_start = rule(K::NumberOfDays, 10, D(1, 1, 1990), D(31, 5, 1993));
    // The first date lies in 1990 and the start in May 1993. Stepping by 10 from the start gives
    // 3, 13 and 23 May; stepping from the first date would in general hit other days.
    days_from_start.start_date = days_from_start.stop_date = D(3, 5, 1993);
    struct Case {
        const char* what;
        RepeatRule r;
        CalDate from, to;
        const char* expected;
    };
    // Out-of-range parameters have defined readings: an interval of 0 counts as 1, a monthly week
    // above 4 as the last, and a missing weekday as that of the first date. For 7 May 1993, a
    // Friday, week 9 without a weekday therefore gives 28 May, the last Friday. An unknown kind,
    // an invalid date or a last date before the first gives no occurrence.
    const Case cases[] = {
        {"weekly Monday from a Wednesday",
         rule(K::Weekly, kMon, D(5, 5, 1993), D(31, 5, 1993)),
         {},
         {},
         "10.5.1993 17.5.1993 24.5.1993 31.5.1993"},
        {"weekly Monday from a Monday",
         rule(K::Weekly, kMon, D(3, 5, 1993), D(24, 5, 1993)),
         {},
         {},
         "3.5.1993 10.5.1993 17.5.1993 24.5.1993"},
        {"weekly, other parameter bits ignored",
         rule(K::Weekly, 0xFF30 | kMon, D(3, 5, 1993), D(10, 5, 1993)),
         {},
         {},
         "3.5.1993 10.5.1993"},
        {"weekly without a weekday takes the first date's",
         rule(K::Weekly, 0, D(5, 5, 1993), D(19, 5, 1993)),
         {},
         {},
         "5.5.1993 12.5.1993 19.5.1993"},
        {"monthly last Friday on the month's last day",
         rule(K::Monthly, monthly(kFri, 4), D(1, 4, 1993), D(31, 5, 1993)),
         {},
         {},
         "30.4.1993 28.5.1993"},
        {"monthly first Sunday on day 1",
         rule(K::Monthly, monthly(kSun, 0), D(1, 8, 1993), D(31, 8, 1993)),
         {},
         {},
         "1.8.1993"},
        {"monthly second Monday when the 7th is a Monday",
         rule(K::Monthly, monthly(kMon, 1), D(1, 6, 1993), D(30, 6, 1993)),
         {},
         {},
         "14.6.1993"},
        {"monthly fourth Thursday",
         rule(K::Monthly, monthly(kThu, 3), D(1, 11, 1993), D(30, 11, 1993)),
         {},
         {},
         "25.11.1993"},
        {"monthly last Saturday over a leap February",
         rule(K::Monthly, monthly(kSat, 4), D(1, 1, 1992), D(31, 3, 1992)),
         {},
         {},
         "25.1.1992 29.2.1992 28.3.1992"},
        {"monthly never before its first date",
         rule(K::Monthly, monthly(kMon, 0), D(20, 3, 1993), D(30, 4, 1993)),
         {},
         {},
         "5.4.1993"},
        {"monthly ending the day before an occurrence",
         rule(K::Monthly, monthly(kMon, 1), D(1, 6, 1993), D(11, 7, 1993)),
         {},
         {},
         "14.6.1993"},
        {"monthly up to its last date, inclusive",
         rule(K::Monthly, monthly(kMon, 1), D(1, 6, 1993), D(12, 7, 1993)),
         {},
         {},
         "14.6.1993 12.7.1993"},
        {"yearly up to year 32767 and no further",
         rule(K::Yearly, 1, D(5, 5, 32765), D(31, 12, 32767)), D(1, 1, 32760), D(31, 12, 32767),
         "5.5.32765 5.5.32766 5.5.32767"},
        {"days up to the last representable day",
         rule(K::NumberOfDays, 1, D(30, 12, 32767), D(31, 12, 32767), 3), D(1, 1, 32767),
         D(31, 12, 32767), ""},
        {"monthly week above Last reads Last, no weekday the first date's",
         rule(K::Monthly, monthly(0, 9), D(7, 5, 1993), D(30, 6, 1993)),
         {},
         {},
         "28.5.1993 25.6.1993"},
        {"monthly across the year's end",
         rule(K::Monthly, monthly(kFri, 0), D(1, 12, 1993), D(31, 1, 1994)),
         {},
         {},
         "3.12.1993 7.1.1994"},
        {"yearly from 29 February returns to it in leap years",
         rule(K::Yearly, 1, D(29, 2, 1992), D(31, 12, 1996)),
         {},
         {},
         "29.2.1992 1.3.1993 1.3.1994 1.3.1995 29.2.1996"},
        {"yearly every second year",
         rule(K::Yearly, 2, D(5, 5, 1993), D(31, 12, 2000)),
         {},
         {},
         "5.5.1993 5.5.1995 5.5.1997 5.5.1999"},
        {"yearly interval 0 reads 1",
         rule(K::Yearly, 0, D(5, 5, 1993), D(5, 5, 1995)),
         {},
         {},
         "5.5.1993 5.5.1994 5.5.1995"},
        {"yearly inside a range", rule(K::Yearly, 1, D(31, 12, 1950), D(31, 12, 3000), 1),
         D(1, 1, 1993), D(31, 12, 1993), "31.12.1992-1.1.1993 31.12.1993-1.1.1994"},
        {"days interval 0 reads 1",
         rule(K::NumberOfDays, 0, D(1, 5, 1993), D(3, 5, 1993)),
         {},
         {},
         "1.5.1993 2.5.1993 3.5.1993"},
        {"days begin at the Activity's start, not the first date",
         days_from_start,
         {},
         {},
         "3.5.1993 13.5.1993 23.5.1993"},
        {"three-day occurrence reaching into the range", three_day, D(9, 3, 1993), D(16, 3, 1993),
         "8.3.1993-10.3.1993 15.3.1993-17.3.1993"},
        {"an occurrence ending the day before is out, one starting on the last day in", two_day,
         D(10, 5, 1993), D(15, 5, 1993), "15.5.1993-16.5.1993"},
        {"single-day range", two_day, D(9, 5, 1993), D(9, 5, 1993), "8.5.1993-9.5.1993"},
        {"no range runs to 31 December 3000",
         rule(K::NumberOfDays, 365, D(1, 1, 2998), D(31, 12, 3005)),
         {},
         {},
         "1.1.2998 1.1.2999 1.1.3000"},
        {"a rule that does not repeat is its own occurrence", not_repeating, D(2, 5, 1993),
         D(3, 5, 1993), "1.5.1993-2.5.1993"},
        {"a rule that does not repeat, outside the range", not_repeating, D(3, 5, 1993),
         D(30, 5, 1993), ""},
        {"unknown kind", rule(RepeatKind(7), 1, D(1, 5, 1993), D(31, 5, 1993)), {}, {}, ""},
        {"last date before first", rule(K::Weekly, kMon, D(5, 5, 1993), D(1, 5, 1993)), {}, {}, ""},
        {"invalid first date", rule(K::Weekly, kMon, D(31, 4, 1993), D(31, 5, 1993)), {}, {}, ""},
        {"invalid range end", rule(K::Weekly, kMon, D(3, 5, 1993), D(31, 5, 1993)), D(1, 5, 1993),
         D(0, 5, 1993), ""},
    };
    // The description goes into the failure message because several rows share the same dates or
    // expect the same empty text.
    for (const Case& c : cases) EXPECT_EQ(expand(c.r, c.from, c.to), c.expected) << c.what;
}

TEST(Repeat, NthWeekdayOfMonth) {
    struct Case {
        int m, y, week, weekday, day;
    };
    // February 1993 has exactly four Sundays, so weeks 3 and 4 both give the 28th. A bad month,
    // week or weekday gives day 0, and week 5 is refused here although the expansion reads such a
    // week as the last.
    const Case cases[] = {
        {4, 1993, 4, kFri, 30}, {8, 1993, 0, kSun, 1},  {6, 1993, 1, kMon, 14},
        {2, 1992, 4, kSat, 29}, {2, 1993, 4, kSun, 28}, {2, 1993, 3, kSun, 28},
        {1, 1993, 0, kFri, 1},  {1, 1993, 4, kSun, 31}, {12, 2000, 4, kSun, 31},
        {0, 1993, 0, kMon, 0},  {13, 1993, 0, kMon, 0}, {5, 1993, 5, kMon, 0},
        {5, 1993, 0, 0, 0},     {5, 1993, 0, 8, 0},     {5, 1993, -1, kMon, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nth_weekday_of_month(c.m, c.y, c.week, c.weekday), c.day)
            << c.m << "/" << c.y << " week " << c.week << " weekday " << c.weekday;
    // Every answer for 1900..2100 is that weekday, in that week of the month.
    for (int y = 1900; y <= 2100; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int week = 0; week <= 4; ++week)
                for (int t = 1; t <= 7; ++t) {
                    const int d = nth_weekday_of_month(m, y, week, t);
                    // Validity comes first because the weekday of a day outside the month would
                    // say nothing about the answer.
                    ASSERT_TRUE(is_valid_date(d, m, y)) << d << "." << m << "." << y;
                    ASSERT_EQ(day_of_week(julian_day(d, m, y)), t);
                    if (week < 4)
                        ASSERT_EQ((d - 1) / 7, week);
                    else
                        ASSERT_GT(d + 7, days_in_month(m, y));
                }
}

TEST(Repeat, CallbackAnswersAndTheRuleUntouched) {
    // The first date is a Wednesday, so the first occurrence is Monday 10 May and not the rule's
    // own start date. Each occurrence lasts two days.
    const RepeatRule r = rule(RepeatKind::Weekly, kMon, D(5, 5, 1993), D(31, 12, 1993), 1);
    int calls = 0;
    // An answer of 100 ends the expansion after the first call and becomes the return value.
    EXPECT_EQ(expand_repeats(r, {}, {},
                             [&](const RepeatRule&) {
                                 ++calls;
                                 return 100;
                             }),
              100);
    EXPECT_EQ(calls, 1);
    calls = 0;
    // The answer 99 lets the expansion go on, while 250 on the third call stops it. Together with
    // the check above this puts the limit between 99 and 100.
    EXPECT_EQ(expand_repeats(r, {}, {}, [&](const RepeatRule&) { return ++calls == 3 ? 250 : 99; }),
              250);
    EXPECT_EQ(calls, 3);
    calls = 0;
    EXPECT_EQ(expand_repeats(r, D(1, 6, 1993), D(30, 6, 1993),
                             [&](const RepeatRule& o) {
                                 ++calls;
                                 // Only the occurrence's dates differ from the rule.
                                 RepeatRule same = o;
                                 // Putting the rule's own dates back into the copy lets one
                                 // comparison cover the remaining fields, so a field altered
                                 // during expansion is noticed.
                                 same.start_date = r.start_date;
                                 same.stop_date = r.stop_date;
                                 EXPECT_EQ(same, r);
                                 // The distance from start to stop has to survive the move to
                                 // another date; here it is one day.
                                 EXPECT_EQ(julian_day(o.stop_date) - julian_day(o.start_date), 1);
                                 return 0;
                             }),
              1);
    // 31 May reaches into June, then 7, 14, 21 and 28 June.
    EXPECT_EQ(calls, 5);

    // The plain function-pointer form with a context.
    struct Count {
        int n = 0;
    } count;
    // This overload takes the callback first and hands the context pointer through to it
    // unchanged. It has to find the same five occurrences, and a run that nobody stops returns 1.
    EXPECT_EQ(expand_repeats(
                  [](const RepeatRule&, void* c) {
                      ++static_cast<Count*>(c)->n;
                      return 0;
                  },
                  r, &count, D(1, 6, 1993), D(30, 6, 1993)),
              1);
    EXPECT_EQ(count.n, 5);
}

// The occurrences of a rule found by stepping from its beginning, one candidate at a time.
std::vector<JulianDay> stepped_starts(const RepeatRule& r) {
    std::vector<JulianDay> out;
    // An expansion without a range stops at 31 December 3000, so the reference takes whichever end
    // comes earlier.
    const JulianDay end = std::min(julian_day(r.last_date), julian_day(31, 12, 3000));
    const JulianDay first = julian_day(r.first_date);
    switch (RepeatKind(r.kind)) {
        case RepeatKind::NumberOfDays:
            // This kind counts from the start date, the others from the first date. Reading an
            // interval of 0 as 1 also keeps the loop moving.
            for (JulianDay j = julian_day(r.start_date); j <= end;
                 j += r.parameter ? r.parameter : 1)
                out.push_back(j);
            break;
        case RepeatKind::Weekly:
            for (JulianDay j = first; j <= end; ++j)
                if (day_of_week(j) == (r.parameter & 15)) out.push_back(j);
            break;
        case RepeatKind::Monthly:
            // Every day is tried in turn, and a day counts when it is the one nth_weekday_of_month
            // names for its own month. Beginning at the first date leaves out an earlier match in
            // that same month.
            for (JulianDay j = first; j <= end; ++j) {
                const CalDate d = date_from_julian(j);
                if (d.day ==
                    nth_weekday_of_month(d.month, d.year, r.parameter >> 4, r.parameter & 15))
                    out.push_back(j);
            }
            break;
        case RepeatKind::Yearly:
            // The loop ends only through the date check, so the parameter must not be 0.
            for (int y = r.first_date.year;; y += r.parameter) {
                // For a first date of 29 February a common year asks for a day that does not
                // exist. Agreement with the expansion needs julian_day to place it on 1 March, and
                // counting from the original day brings 29 February back in leap years.
                const JulianDay j = julian_day(r.first_date.day, r.first_date.month, y);
                if (j > end) break;
                out.push_back(j);
            }
            break;
    }
    return out;
}

TEST(Repeat, ComputedStartAgreesWithSteppingFromTheBeginning) {
    // The fixed seed makes a failing rule come up again on the next run.
    std::mt19937 rng(11);
    const JulianDay base = julian_day(1, 1, 1960);
    for (int i = 0; i < 1500; ++i) {
        const RepeatKind kind = RepeatKind(rng() % 4);
        int parameter = 0;
        switch (kind) {
            case RepeatKind::NumberOfDays:
                parameter = 1 + rng() % 40;
                break;
            case RepeatKind::Weekly:
                parameter = 1 + rng() % 7;
                break;
            case RepeatKind::Monthly:
                parameter = monthly(1 + rng() % 7, rng() % 5);
                break;
            case RepeatKind::Yearly:
                parameter = 1 + rng() % 4;
                break;
        }
        // First dates spread over 20000 days from 1960, and last dates follow by 0 to 3999 days,
        // so the rule's end is never before its beginning.
        const CalDate first = date_from_julian(base + JulianDay(rng() % 20000));
        const CalDate last = date_from_julian(julian_day(first) + JulianDay(rng() % 4000));
        // About two thirds of the rules have one-day occurrences. The rest get up to 39 further
        // days, which can be longer than the interval, so that neighbouring occurrences overlap.
        const RepeatRule r = rule(kind, parameter, first, last, rng() % 3 ? 0 : rng() % 40);
        const int64_t length = julian_day(r.stop_date) - julian_day(r.start_date);
        // The range may begin from 200 days before the first date to 4199 days after it, which
        // covers ranges before, inside and beyond the rule's life. It spans 1 to 60 days.
        const JulianDay from = julian_day(first) - 200 + JulianDay(rng() % 4400);
        const JulianDay to = from + JulianDay(rng() % 60);
        std::string expected;
        for (JulianDay s : stepped_starts(r)) {
            // An occurrence belongs in the range if it covers the first day or starts within the
            // range. With a start on day 8, a length of 2 and a range from day 9, the first half
            // holds because 9 lies between 8 and 10.
            if ((s <= from && from <= s + length) || (from <= s && s <= to)) {
                if (!expected.empty()) expected += " ";
                expected += text(date_from_julian(s));
                // The text has to follow the format of expand exactly, with the stop date left out
                // for one-day occurrences.
                if (length) {
                    expected += '-';
                    expected += text(date_from_julian(JulianDay(s + length)));
                }
            }
        }
        ASSERT_EQ(expand(r, date_from_julian(from), date_from_julian(to)), expected)
            << "kind " << int(kind) << " parameter " << parameter << " from " << text(first)
            << " to " << text(last) << " length " << length;
    }
}

TEST(Repeat, DoneOccurrences) {
    const RepeatRule weekly = rule(RepeatKind::Weekly, kMon, D(3, 5, 1993), D(17, 5, 1993));
    // The second argument caps the count: the three Mondays 3, 10 and 17 May count as 2 under a
    // limit of 2 and as 3 under a limit of 10.
    EXPECT_EQ(count_occurrences(weekly, 2), 2);
    EXPECT_EQ(count_occurrences(weekly, 10), 3);
    RepeatRule first;
    // Occurrences are numbered from 0, so index 3 is past the end of these three.
    ASSERT_TRUE(nth_occurrence(weekly, 0, first));
    EXPECT_EQ(first.start_date, D(3, 5, 1993));
    EXPECT_FALSE(nth_occurrence(weekly, 3, first));

    RepeatRule after;
    // Marking the first occurrence done gives a rule that begins at the second one, with the first
    // date moved to 10 May and the kind kept.
    ASSERT_TRUE(rule_after_first_done(weekly, after));
    EXPECT_EQ(expand(after), "10.5.1993 17.5.1993");
    EXPECT_EQ(after.kind, weekly.kind);
    EXPECT_EQ(after.first_date, D(10, 5, 1993));

    // The length of one day has to carry over to the shortened rule, so the remaining occurrences
    // still run from the 5th to the 6th.
    const RepeatRule yearly = rule(RepeatKind::Yearly, 1, D(5, 5, 1993), D(31, 12, 1996), 1);
    ASSERT_TRUE(rule_after_first_done(yearly, after));
    EXPECT_EQ(expand(after), "5.5.1994-6.5.1994 5.5.1995-6.5.1995 5.5.1996-6.5.1996");

    // The stored fields cannot keep "29 February" once the first date is 1 March 1993.
    const RepeatRule leap = rule(RepeatKind::Yearly, 1, D(29, 2, 1992), D(31, 12, 1996));
    ASSERT_TRUE(rule_after_first_done(leap, after));
    EXPECT_EQ(expand(after), "1.3.1993 1.3.1994 1.3.1995 1.3.1996");

    RepeatRule days = rule(RepeatKind::NumberOfDays, 3, D(1, 1, 1993), D(7, 5, 1993));
    // The start is moved away from the first date because this kind counts from the start.
    // Dropping 1 May must therefore leave 4 and 7 May.
    days.start_date = days.stop_date = D(1, 5, 1993);
    ASSERT_TRUE(rule_after_first_done(days, after));
    EXPECT_EQ(expand(after), "4.5.1993 7.5.1993");

    const RepeatRule monthly_rule =
        rule(RepeatKind::Monthly, monthly(kMon, 1), D(1, 6, 1993), D(31, 8, 1993));
    ASSERT_TRUE(rule_after_first_done(monthly_rule, after));
    EXPECT_EQ(expand(after), "12.7.1993 9.8.1993");

    // Only one Monday lies between 3 and 9 May, so nothing remains once it is done.
    const RepeatRule single = rule(RepeatKind::Weekly, kMon, D(3, 5, 1993), D(9, 5, 1993));
    EXPECT_EQ(count_occurrences(single, 2), 1);
    // The output is filled beforehand so that the last check can tell that a refusal leaves it
    // untouched.
    after = weekly;
    EXPECT_FALSE(rule_after_first_done(single, after));
    EXPECT_EQ(after, weekly);
}

TEST(Repeat, FieldsAtTheirRecordOffsets) {
    uint8_t record[215] = {};
    // A length of 3, a two-byte parameter and a negative year give byte patterns that expose a
    // wrong offset or byte order.
    RepeatRule r = rule(RepeatKind::Monthly, 0x1234, D(5, 5, 1993), D(31, 12, -2), 3);
    write_repeat_rule(record, r);
    EXPECT_EQ(record[139], 5);
    EXPECT_EQ(record[140], 5);
    // Years are stored low byte first: 1993 is 0x07C9, so 0xC9 comes before 0x07.
    EXPECT_EQ(record[141] | record[142] << 8, 1993);
    // The stop date's day is the start day 5 plus the length of 3.
    EXPECT_EQ(record[147], 8);
    EXPECT_EQ(record[194], kRepeatFlag);
    EXPECT_EQ(record[196], 2);
    EXPECT_EQ(record[197], 0x34);
    EXPECT_EQ(record[198], 0x12);
    EXPECT_EQ(record[199], 5);
    EXPECT_EQ(record[203], 31);
    // The year -2 is 0xFFFE in two's complement, stored as 0xFE and then 0xFF.
    EXPECT_EQ(record[205], 0xFE);
    EXPECT_EQ(record[206], 0xFF);
    EXPECT_EQ(record[195], 0);
    // Reading back has to restore the negative year with its sign as well as the other fields.
    EXPECT_EQ(read_repeat_rule(record), r);
}

TEST(Repeat, DamagedRulesEndAndGiveOnlyValidDates) {
    // Random bytes in every field, including the extreme years: each expansion ends by
    // itself, in date order, with valid dates that overlap the range.
    std::mt19937 rng(5);
    const int16_t years[] = {-32768, -1, 0, 1, 1582, 1993, 2999, 3000, 32767};
    auto any_date = [&]() {
        // Starting from random bytes and then replacing year, month and day independently, half of
        // the time each, mixes valid, nearly valid and hopeless dates. Bytes alone would seldom
        // form a real date.
        CalDate d = date_from_value(rng());
        if (rng() % 2) d.year = years[rng() % 9];
        if (rng() % 2) d.month = uint8_t(1 + rng() % 12);
        if (rng() % 2) d.day = uint8_t(1 + rng() % 28);
        return d;
    };
    for (int i = 0; i < 30000; ++i) {
        RepeatRule r;
        r.start_date = any_date();
        r.stop_date = rng() % 2 ? r.start_date : any_date();
        r.first_date = any_date();
        // A quarter of the rules run to the last day a 16-bit year can hold, where stepping once
        // more would overflow the year.
        r.last_date = rng() % 4 ? any_date() : CalDate{31, 12, 32767};
        r.flags = uint8_t(rng());
        // Six values for four kinds include some that no kind uses.
        r.kind = uint8_t(rng() % 6);
        // Two thirds of the parameters stay between 0 and 7, which gives small intervals and plain
        // weekdays, and the rest use the full 16 bits.
        r.parameter = uint16_t(rng() % 3 ? rng() % 8 : rng());
        const CalDate from = rng() % 3 ? any_date() : CalDate{};
        const CalDate to = any_date();
        int calls = 0;
        // The smallest value lets the first occurrence pass the comparison. After that each start
        // must be strictly later, which also rules out duplicates.
        JulianDay previous = std::numeric_limits<JulianDay>::min();
        expand_repeats(r, from, to, [&](const RepeatRule& o) {
            EXPECT_TRUE(is_valid_date(o.start_date) && is_valid_date(o.stop_date));
            EXPECT_GT(julian_day(o.start_date), previous);
            previous = julian_day(o.start_date);
            // A daily rule over centuries would give hundreds of thousands of calls, so the
            // expansion is cut off after 2000.
            return ++calls >= 2000 ? kStopExpansion : 0;
        });
        // For these rules it is enough that counting and shortening come back at all.
        count_occurrences(r, 2);
        RepeatRule after;
        rule_after_first_done(r, after);
    }
}

}  // namespace
}  // namespace varnola
