#pragma once
// Repeat rules: the repeat fields of an Activity and the expansion of a rule into its
// occurrences over a range of dates, without touching the stored record.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "dates/cal_types.h"

namespace varnola {

enum class RepeatKind : uint8_t { NumberOfDays = 0, Weekly = 1, Monthly = 2, Yearly = 3 };

constexpr uint8_t kRepeatFlag = 0x01;  // in the flags byte: the Activity repeats

// Offsets of the fields below within the 215-byte Activity record.
namespace repeat_offsets {
constexpr size_t kStartDate = 139;
constexpr size_t kStopDate = 147;
constexpr size_t kFlags = 194;
constexpr size_t kKind = 196;
constexpr size_t kParameter = 197;  // u16, little-endian
constexpr size_t kFirstDate = 199;
constexpr size_t kLastDate = 203;
constexpr size_t kEnd = 207;
}  // namespace repeat_offsets

// The repeat fields and the Activity's own dates.
//   parameter, by kind: NumberOfDays: interval in days (0 is read as 1);
//   Weekly: weekday 1..7 in bits 0-3 (other bits ignored); Monthly: weekday in bits 0-3 and
//   week of the month in bits 4-7 (0..3 = First..Fourth, 4 = Last); Yearly: years between
//   occurrences (0 is read as 1). A weekday outside 1..7 is read as the first date's weekday,
//   a week above 4 as Last.
struct RepeatRule {
    CalDate start_date;      // the Activity's start; a NumberOfDays rule begins here
    CalDate stop_date;       // stop - start is every occurrence's length in days
    uint8_t flags = 0;       // kRepeatFlag and bits the rule does not read
    uint8_t kind = 1;        // a RepeatKind; other values give no occurrences
    uint16_t parameter = 0;  // see above
    CalDate first_date;      // the rule's From date: Weekly, Monthly, Yearly begin here
    CalDate last_date;       // the rule's To date, inclusive
    friend bool operator==(const RepeatRule&, const RepeatRule&) = default;
};

// REQUIRES: record holds at least repeat_offsets::kEnd bytes.
RepeatRule read_repeat_rule(const uint8_t* record);
void write_repeat_rule(uint8_t* record, const RepeatRule& rule);

// The callback sees a copy of the rule whose start and stop dates are the occurrence's.
// It returns below 100 to go on; 100 or more stops the expansion.
using RepeatCallback = int (*)(const RepeatRule& occurrence, void* context);

constexpr int kStopExpansion = 100;

// Calls callback once for each occurrence, in date order, whose days overlap the range
// [range_start, range_end]: an occurrence from S to E overlaps when S <= range_start <= E
// or range_start <= S <= range_end. A range_start of 0.0.0 means no range: every
// occurrence up to 31 December 3000. Returns the callback's answer when it was 100 or more,
// otherwise 1. A rule without kRepeatFlag has its own dates as the one occurrence. A rule
// or range holding an invalid date, or a kind outside 0..3, gives no occurrences.
// Expansion begins at the first occurrence that can overlap the range, so its cost does not
// grow with the rule's age.
int expand_repeats(RepeatCallback callback, const RepeatRule& rule, void* context,
                   CalDate range_start, CalDate range_end);

// The same with any callable taking (const RepeatRule&) and returning int.
template <class F>
int expand_repeats(const RepeatRule& rule, CalDate range_start, CalDate range_end, F&& f) {
    using Fn = std::remove_reference_t<F>;
    return expand_repeats(
        [](const RepeatRule& occurrence, void* context) {
            return int((*static_cast<Fn*>(context))(occurrence));
        },
        rule, const_cast<void*>(static_cast<const void*>(&f)), range_start, range_end);
}

// The day of the month of the given weekday (1..7) in the given week (0..3 = first to
// fourth, 4 = last); 0 when month is outside 1..12, weekday outside 1..7 or week above 4.
int nth_weekday_of_month(int month, int year, int week, int weekday);

// The number of occurrences, counting no further than limit.
int count_occurrences(const RepeatRule& rule, int limit);

// The occurrence with the given index (0 = first) as a copy of the rule with its dates;
// false when the rule has no such occurrence.
bool nth_occurrence(const RepeatRule& rule, int index, RepeatRule& occurrence);

// What the rule becomes when its first occurrence is done: first date, start and stop dates
// on the second occurrence, everything else kept. False, with after unchanged, when there is
// no second occurrence (marking done then concerns the whole Activity). A Yearly rule on
// 29 February whose second occurrence is 1 March of a common year continues from 1 March:
// the stored fields cannot say "29 February, or 1 March in common years" from another date.
bool rule_after_first_done(const RepeatRule& rule, RepeatRule& after);

}  // namespace varnola
