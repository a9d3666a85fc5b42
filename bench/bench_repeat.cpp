// Repeat expansion over a one-month window, for rules begun 1, 10 and 30 years before it,
// side by side with libical expanding the equivalent RRULE from the window's start.
// Prints our time over libical's for each kind and age; the aim is 0.5 or less, and the
// same for every age.

#include <benchmark/benchmark.h>
#include <libical/ical.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench/times_reporter.h"
#include "dates/caldate.h"
#include "dates/repeat.h"

namespace {

using namespace varnola;

// Counts the occurrences of several repeat rules in March 2024 with expand_repeats and with
// libical, and compares the time each takes. For every kind and age main first checks that both
// find the same non-zero number, then registers a pair of benchmarks, and after the run joins the
// two times by name into a table. Both window dates are inclusive.
constexpr CalDate kWindowStart{1, 3, 2024};
constexpr CalDate kWindowEnd{31, 3, 2024};

struct Case {
    const char* name;
    RepeatKind kind;
    // For Weekly this is the weekday, with Sunday as 1. Monthly keeps the weekday in the low four
    // bits and the week, counted from 0, above them: 3 | 1 << 4 is 19, the second Tuesday, and
    // week 4 means the last, so 6 | 4 << 4 is the last Friday.
    int parameter;
    const char* rrule;
};

const Case kCases[] = {
    {"days3", RepeatKind::NumberOfDays, 3, "FREQ=DAILY;INTERVAL=3"},
    {"weekly", RepeatKind::Weekly, 2, "FREQ=WEEKLY;BYDAY=MO"},
    {"monthly", RepeatKind::Monthly, 3 | 1 << 4, "FREQ=MONTHLY;BYDAY=2TU"},
    {"monthly_last", RepeatKind::Monthly, 6 | 4 << 4, "FREQ=MONTHLY;BYDAY=-1FR"},
    {"yearly", RepeatKind::Yearly, 1, "FREQ=YEARLY"},
};
const int kAges[] = {1, 10, 30};

// The rule's first date: `age` years before the window, on a day the rule itself produces,
// so that both sides begin with the same occurrence.
CalDate first_date(const Case& c, int age) {
    const int year = kWindowStart.year - age;
    switch (c.kind) {
        case RepeatKind::NumberOfDays:
            return CalDate{1, 3, int16_t(year)};
        case RepeatKind::Weekly: {
            const JulianDay j = julian_day(1, 3, year);
            // Moves forward to the wanted weekday, by 0 to 6 days; the 7 keeps the remainder from
            // going negative. For age 1, 1 March 2023 is a Wednesday (4), so Monday (2) gives (2 -
            // 4 + 7) % 7 = 5 and the rule begins on 6 March.
            return date_from_julian(j + (c.parameter - day_of_week(j) + 7) % 7);
        }
        case RepeatKind::Monthly:
            return CalDate{
                uint8_t(nth_weekday_of_month(3, year, c.parameter >> 4, c.parameter & 15)), 3,
                int16_t(year)};
        case RepeatKind::Yearly:
            // A day inside the window, so the yearly rule yields one occurrence; main rejects a
            // count of 0.
            return CalDate{15, 3, int16_t(year)};
    }
    return {};
}

RepeatRule make_rule(const Case& c, int age) {
    RepeatRule r;
    r.flags = kRepeatFlag;
    r.kind = uint8_t(c.kind);
    r.parameter = uint16_t(c.parameter);
    r.first_date = r.start_date = r.stop_date = first_date(c, age);
    // Far past the window, so the rule doesn't end in it, just as the RRULEs carry no UNTIL.
    r.last_date = CalDate{31, 12, 3000};
    return r;
}

icaltimetype ical_date(CalDate d) {
    icaltimetype t = icaltime_null_time();
    t.year = d.year;
    t.month = d.month;
    t.day = d.day;
    t.is_date = 1;
    return t;
}

int count_ours(const RepeatRule& r) {
    int n = 0;
    expand_repeats(r, kWindowStart, kWindowEnd, [&](const RepeatRule& o) {
        benchmark::DoNotOptimize(o);
        ++n;
        return 0;
    });
    return n;
}

int count_libical(const icalrecurrencetype& recur, icaltimetype dtstart) {
    // Converted once and kept, so the timed calls don't pay for it again.
    static const icaltimetype start = ical_date(kWindowStart);
    static const icaltimetype end = ical_date(kWindowEnd);
    icalrecur_iterator* it = icalrecur_iterator_new(recur, dtstart);
    if (!it) return -1;
    // Has to come before the first next call; it lets libical begin at the window instead of
    // walking up from dtstart. The -1 on failure can't match our count, so main reports it.
    if (!icalrecur_iterator_set_start(it, start)) {
        icalrecur_iterator_free(it);
        return -1;
    }
    int n = 0;
    for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t);
         t = icalrecur_iterator_next(it)) {
        // The RRULEs have no end, so this test is what stops the loop. An occurrence on 31 March
        // still counts.
        if (icaltime_compare(t, end) > 0) break;
        benchmark::DoNotOptimize(t);
        ++n;
    }
    icalrecur_iterator_free(it);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    for (const Case& c : kCases) {
        for (int age : kAges) {
            const RepeatRule rule = make_rule(c, age);
            // Parsed here, outside the timed code, so libical's time covers only the expansion.
            const icalrecurrencetype recur = icalrecurrencetype_from_string(c.rrule);
            const icaltimetype dtstart = ical_date(rule.first_date);
            const int ours = count_ours(rule);
            const int theirs = count_libical(recur, dtstart);
            if (ours != theirs || ours == 0) {
                std::fprintf(stderr, "%s age %d: %d occurrences, libical %d\n", c.name, age, ours,
                             theirs);
                return 1;
            }
            const std::string suffix = std::string(c.name) + "/" + std::to_string(age) + "y";
            // The rule is captured by value because the benchmark runs after this loop has ended.
            benchmark::RegisterBenchmark(("varnola/" + suffix).c_str(),
                                         [rule](benchmark::State& s) {
                                             for (auto _ : s)
                                                 benchmark::DoNotOptimize(count_ours(rule));
                                         });
            benchmark::RegisterBenchmark(
                ("libical/" + suffix).c_str(), [recur, dtstart](benchmark::State& s) {
                    for (auto _ : s) benchmark::DoNotOptimize(count_libical(recur, dtstart));
                });
        }
    }
    benchmark::Initialize(&argc, argv);
    TimesReporter reporter(TimesReporter::Clock::Cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-14s %6s %12s %12s %8s\n", "kind", "age", "varnola ns", "libical ns", "ratio");
    for (const Case& c : kCases) {
        for (int age : kAges) {
            // Must be built exactly as at registration, since the times are looked up by this
            // name.
            const std::string suffix = std::string(c.name) + "/" + std::to_string(age) + "y";
            const auto a = reporter.times.find("varnola/" + suffix);
            const auto b = reporter.times.find("libical/" + suffix);
            // A benchmark left out by a command-line filter has no time, so its row is skipped.
            if (a == reporter.times.end() || b == reporter.times.end()) continue;
            std::printf("%-14s %5dy %12.1f %12.1f %8.3f\n", c.name, age, a->second, b->second,
                        a->second / b->second);
        }
    }
    return 0;
}
