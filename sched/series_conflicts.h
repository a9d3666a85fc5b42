#pragma once
// The clashes of a repeating Schedule: every occurrence from the later of today and the
// rule's first date to its last date (at most ten years on), set against the Schedules of
// each Resource given, by the overlap rule of the conflict check. Repeating Schedules are
// stored without the interactive check, so this report is how a user learns that a weekly
// meeting collides on some of its dates.

#include <cstdint>
#include <vector>

#include "dates/cal_types.h"
#include "store/store_ops.h"
#include "store/task_record.h"

namespace varnola {

struct SeriesClash {
    CalDate date;  // the series occurrence's start date
    ClockTime start, stop;
    uint32_t resource = 0;
    TaskRecord other;  // the other Schedule's occurrence, its description as the user may see it
};

struct SeriesReport {
    int occurrences = 0;               // occurrences of the series in the range
    int clashing = 0;                  // of them, those with at least one clash
    std::vector<SeriesClash> clashes;  // by date, then in the order of the Resources
    bool failed = false;  // the store could not be read to its end (the failure was shown)
    int opens = 0;        // tasks set opens made for the report
};

// The range a report covers; false when the rule has no date from `today` on.
bool series_range(const TaskRecord& series, CalDate today, CalDate& from, CalDate& to);

// REQUIRES: series is a repeating Schedule. Its own copies (same serial, or its group when
// that is not 0) are skipped. Each Resource's Schedules are read once for the whole range,
// with one open of the tasks set for them all.
SeriesReport series_conflicts(const CalendarDb& db, const TaskRecord& series,
                              const std::vector<uint32_t>& resources, CalDate today,
                              uint32_t viewer);

// The repeating Schedules of `resource` with an occurrence meeting the minutes [from, to),
// each once (by serial), in the order of the first such occurrence, descriptions as `viewer`
// may see them: what the Chart offers for a report when a row's name is right-clicked.
// `failed` is set when the store could not be read (the failure was shown).
std::vector<TaskRecord> repeating_schedules_in(const CalendarDb& db, uint32_t resource,
                                               int64_t from, int64_t to, uint32_t viewer,
                                               bool* failed = nullptr);

}  // namespace varnola
