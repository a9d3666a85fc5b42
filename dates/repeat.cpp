/*
 * Converts the repeat fields between record bytes and a RepeatRule, and turns a rule into dated
 * occurrences handed one by one to a callback. expand_repeats gives an Expansion its range and
 * length, which must both be set before it runs, then picks the stepping method by the rule's
 * kind. The steppers work on day numbers, skip ahead to near the range and pass each candidate to
 * offer, which filters by overlap and tells them when to stop. Finding, counting and advancing
 * occurrences use the same expansion without a range.
 */
#include "dates/repeat.h"

#include <algorithm>
#include <limits>

#include "dates/caldate.h"

namespace varnola {
namespace {

// The year is assembled as 16 unsigned bits, low byte first, and then converted to signed, so
// negative years survive: bytes FD FF give 0xFFFD, which is -3.
CalDate read_date(const uint8_t* p) {
    return CalDate{p[0], p[1], int16_t(uint16_t(p[2] | p[3] << 8))};
}

void write_date(uint8_t* p, CalDate d) {
    p[0] = d.day;
    p[1] = d.month;
    p[2] = uint8_t(uint16_t(d.year));
    p[3] = uint8_t(uint16_t(d.year) >> 8);
}

constexpr int kLastWeek = 4;
constexpr int16_t kMaxYear = std::numeric_limits<int16_t>::max();

// One expansion: the range as day numbers and the callback. Occurrence starts are computed
// in 64 bits so that no rule, however damaged, can wrap around.
class Expansion {
  public:
    Expansion(RepeatCallback callback, const RepeatRule& rule, void* context)
        : callback_(callback), rule_(rule), context_(context) {}

    // False when the range holds an invalid date.
    bool set_range(CalDate range_start, CalDate range_end) {
        if (range_start == CalDate{}) {
            no_range_ = true;
            // A quarter of the minimum lies before any date an int16_t year can express, yet
            // leaves room for earliest_start to subtract length_ without overflow.
            lo_ = std::numeric_limits<int64_t>::min() / 4;
            hi_ = julian_day(31, 12, 3000);
            return true;
        }
        if (!is_valid_date(range_start) || !is_valid_date(range_end)) return false;
        lo_ = julian_day(range_start);
        hi_ = julian_day(range_end);
        return true;
    }

    // False when the Activity's dates are invalid.
    bool set_length() {
        if (!is_valid_date(rule_.start_date) || !is_valid_date(rule_.stop_date)) return false;
        // A stop date before the start date counts as length 0, a one-day occurrence, so an
        // occurrence cannot end before it starts.
        length_ = std::max<int64_t>(
            0, int64_t(julian_day(rule_.stop_date)) - julian_day(rule_.start_date));
        return true;
    }

    // The earliest start an occurrence may have and still overlap the range.
    int64_t earliest_start() const { return lo_ - length_; }
    int64_t latest_start() const { return hi_; }

    // Hands one occurrence starting on day s to the callback when it overlaps the range.
    // Returns false when the expansion is to stop.
    bool offer(int64_t s) {
        const int64_t e = s + length_;
        // With a length of 2 and a range of days 10 to 12, a start on day 8 ends on day 10 and is
        // offered, while a start on day 7 ends on day 9 and is passed over.
        const bool overlaps =
            no_range_ ? s <= hi_ : (s <= lo_ && lo_ <= e) || (lo_ <= s && s <= hi_);
        if (!overlaps) return true;
        RepeatRule occurrence = rule_;
        occurrence.start_date = date_from_julian(JulianDay(s));
        occurrence.stop_date = date_from_julian(JulianDay(e));
        if (!is_valid_date(occurrence.start_date) || !is_valid_date(occurrence.stop_date))
            return false;
        const int answer = callback_(occurrence, context_);
        // Only a stopping answer is kept. In all other cases result_ stays 1, also when an invalid
        // occurrence date ended the expansion just above.
        if (answer >= kStopExpansion) {
            result_ = answer;
            return false;
        }
        return true;
    }

    // Every interval days from first through last, beginning at the first that can overlap.
    void run_every(int64_t first, int64_t interval, int64_t last) {
        int64_t s = first;
        const int64_t earliest = earliest_start();
        // Rounds the gap up to whole intervals so the steps stay in phase with first: for first
        // 100, interval 7 and earliest 110, (10 + 6) / 7 * 7 is 14 and the walk begins at 114. The
        // interval must be above 0, which expand_repeats ensures by passing 1 for a parameter of
        // 0.
        if (earliest > first) s = first + (earliest - first + interval - 1) / interval * interval;
        const int64_t end = std::min(last, latest_start());
        for (; s <= end; s += interval)
            if (!offer(s)) return;
    }

    void run_monthly(int week, int weekday, int64_t last) {
        const CalDate& f = rule_.first_date;
        const int64_t first = julian_day(f);
        // Months are numbered consecutively across years, so the step from December to January is
        // a plain increment.
        int64_t month_index = int64_t(f.year) * 12 + (f.month - 1);
        if (!no_range_) {
            const int64_t earliest = earliest_start();
            if (earliest > first) {
                const CalDate e = date_from_julian(JulianDay(earliest));
                if (!is_valid_date(e)) return;
                month_index = std::max(month_index, int64_t(e.year) * 12 + (e.month - 1));
            }
        }
        const CalDate& l = rule_.last_date;
        const int64_t last_index = int64_t(l.year) * 12 + (l.month - 1);
        const int64_t end = std::min(last, latest_start());
        for (; month_index <= last_index; ++month_index) {
            // Division truncates toward zero, so negative indexes are shifted first to round down:
            // index -1 gives year -1 and month 12, not year 0.
            const int year = int(month_index >= 0 ? month_index / 12 : (month_index - 11) / 12);
            const int month = int(month_index - int64_t(year) * 12) + 1;
            const int day = nth_weekday_of_month(month, year, week, weekday);
            const int64_t s = julian_day(day, month, year);
            // Candidates rise from month to month, so the first one past the end finishes the
            // walk. This also handles a last date early in its month: with a To date of 10 May, a
            // fourth Monday on 24 May is not offered.
            if (s > end) return;
            if (s < first) continue;  // the week's weekday of the first month fell before From
            if (!offer(s)) return;
        }
    }

    void run_yearly(int64_t interval, int64_t last) {
        const CalDate& f = rule_.first_date;
        int64_t k = 0;
        if (!no_range_) {
            const int64_t earliest = earliest_start();
            if (earliest > julian_day(f)) {
                const CalDate e = date_from_julian(JulianDay(earliest));
                if (!is_valid_date(e)) return;
                // Starts at a multiple of interval that falls before the year of the earliest
                // start, so no occurrence in that year is missed; offer drops those that are too
                // early. From 1990 every 3 years with an earliest start in 2000, k is (10 - 1) / 3
                // = 3 and the walk begins in 1999.
                if (e.year > f.year) k = (int64_t(e.year) - f.year - 1) / interval;
            }
        }
        const int64_t end = std::min(last, latest_start());
        // Each year is computed from the first date, so a rule on 29 February falls on
        // 1 March in common years and returns to 29 February in leap years.
        for (int64_t year = f.year + k * interval; year <= kMaxYear; year += interval) {
            const int64_t s = julian_day(f.day, f.month, int(year));
            if (s > end) return;
            if (!offer(s)) return;
        }
    }

    int result() const { return result_; }

  private:
    RepeatCallback callback_;
    const RepeatRule& rule_;
    void* context_;
    bool no_range_ = false;
    int64_t lo_ = 0;
    int64_t hi_ = 0;
    int64_t length_ = 0;
    int result_ = 1;
};

// The fallback reads first_date, so that date must be valid; expand_repeats checks it before
// calling this.
int rule_weekday(const RepeatRule& rule) {
    const int t = rule.parameter & 0x0F;
    return t >= 1 && t <= 7 ? t : day_of_week(rule.first_date);
}

}  // namespace

RepeatRule read_repeat_rule(const uint8_t* record) {
    namespace o = repeat_offsets;
    RepeatRule r;
    r.start_date = read_date(record + o::kStartDate);
    r.stop_date = read_date(record + o::kStopDate);
    r.flags = record[o::kFlags];
    r.kind = record[o::kKind];
    r.parameter = uint16_t(record[o::kParameter] | record[o::kParameter + 1] << 8);
    r.first_date = read_date(record + o::kFirstDate);
    r.last_date = read_date(record + o::kLastDate);
    return r;
}

// Writes only the rule's own fields and leaves the record's other bytes alone. The flags byte is
// replaced whole, so r.flags must still carry the bits the rule does not use.
void write_repeat_rule(uint8_t* record, const RepeatRule& r) {
    namespace o = repeat_offsets;
    write_date(record + o::kStartDate, r.start_date);
    write_date(record + o::kStopDate, r.stop_date);
    record[o::kFlags] = r.flags;
    record[o::kKind] = r.kind;
    record[o::kParameter] = uint8_t(r.parameter);
    record[o::kParameter + 1] = uint8_t(r.parameter >> 8);
    write_date(record + o::kFirstDate, r.first_date);
    write_date(record + o::kLastDate, r.last_date);
}

int nth_weekday_of_month(int month, int year, int week, int weekday) {
    if (month < 1 || month > 12 || weekday < 1 || weekday > 7 || week < 0 || week > kLastWeek)
        return 0;
    const int last = days_in_month(month, year);
    if (last == 0) return 0;
    // base is the day before the seven-day window searched, 0 for the first week, and the result
    // lies in base + 1 to base + 7. In May 1993 day 0 is Friday 30 April (6), so the first Monday
    // (2) is 0 + 7 - (6 - 2) = 3.
    const int base = week == kLastWeek ? last - 7 : week * 7;
    const int g = day_of_week(julian_day(base, month, year));
    return g >= weekday ? base + 7 - (g - weekday) : base + (weekday - g);
}

int expand_repeats(RepeatCallback callback, const RepeatRule& rule, void* context,
                   CalDate range_start, CalDate range_end) {
    Expansion x(callback, rule, context);
    if (!x.set_range(range_start, range_end) || !x.set_length()) return 1;
    const int64_t start = julian_day(rule.start_date);
    if (!(rule.flags & kRepeatFlag)) {
        x.offer(start);
        return x.result();
    }
    if (!is_valid_date(rule.last_date)) return 1;
    const int64_t last = julian_day(rule.last_date);
    const auto kind = RepeatKind(rule.kind);
    if (kind == RepeatKind::NumberOfDays) {
        x.run_every(start, rule.parameter == 0 ? 1 : rule.parameter, last);
        return x.result();
    }
    // Checked only now because a NumberOfDays rule counts from start_date and may hold an unusable
    // first date.
    if (!is_valid_date(rule.first_date)) return 1;
    const int64_t first = julian_day(rule.first_date);
    switch (kind) {
        case RepeatKind::Weekly: {
            const int w = day_of_week(rule.first_date);
            // Moves forward 0 to 6 days to the wanted weekday: from a Thursday (5) to Monday (2)
            // is (2 - 5 + 7) % 7 = 4 days.
            x.run_every(first + (rule_weekday(rule) - w + 7) % 7, 7, last);
            break;
        }
        case RepeatKind::Monthly: {
            // A parameter of 0x42 means week 4 and weekday 2, the last Monday of the month.
            const int week = (rule.parameter >> 4) & 0x0F;
            x.run_monthly(week > kLastWeek ? kLastWeek : week, rule_weekday(rule), last);
            break;
        }
        case RepeatKind::Yearly:
            x.run_yearly(rule.parameter == 0 ? 1 : rule.parameter, last);
            break;
        default:
            break;
    }
    return x.result();
}

bool nth_occurrence(const RepeatRule& rule, int index, RepeatRule& occurrence) {
    if (index < 0) return false;
    int seen = 0;
    bool found = false;
    expand_repeats(rule, CalDate{}, CalDate{}, [&](const RepeatRule& o) {
        // seen counts the occurrences already passed, so index 0 stops at the first call. The
        // expansion has no range and ends with the year 3000.
        if (seen++ < index) return 0;
        occurrence = o;
        found = true;
        return kStopExpansion;
    });
    return found;
}

int count_occurrences(const RepeatRule& rule, int limit) {
    int count = 0;
    if (limit <= 0) return 0;
    expand_repeats(rule, CalDate{}, CalDate{},
                   [&](const RepeatRule&) { return ++count >= limit ? kStopExpansion : 0; });
    return count;
}

bool rule_after_first_done(const RepeatRule& rule, RepeatRule& after) {
    // The result goes into a local first, so after is untouched when there is no second
    // occurrence.
    RepeatRule second;
    if (!nth_occurrence(rule, 1, second)) return false;
    after = rule;
    // Both dates must move: a NumberOfDays rule starts from start_date, the other kinds from
    // first_date.
    after.first_date = second.start_date;
    after.start_date = second.start_date;
    after.stop_date = second.stop_date;
    return true;
}

}  // namespace varnola
