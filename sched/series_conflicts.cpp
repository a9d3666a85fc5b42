/*
 * Checks a repeating series for clashes with other schedules, and lists the repeating schedules
 * that touch a span of minutes. For the clash check, the series is clipped to a date range and
 * expanded into occurrences in date order. Each resource's schedules are then scanned once and
 * matched against that list by binary search on minute numbers. Both queries report a store
 * failure and still return what they had gathered before it.
 */
#include "sched/series_conflicts.h"

#include <algorithm>

#include "dates/caldate.h"
#include "dates/clock_time.h"
#include "dates/repeat.h"
#include "platform/store_files.h"
#include "sched/chart_busy.h"
#include "sched/conflict.h"
#include "store/activity_store.h"
#include "store/visible_description.h"

namespace varnola {
namespace {

int64_t start_minute(const TaskRecord& r) {
    return minute_number(r.start_date.year, r.start_date, r.start_time);
}
int64_t stop_minute(const TaskRecord& r) {
    return minute_number(r.stop_date.year, r.stop_date, r.stop_time);
}

// No clock times go into the rule, so whoever expands it must take them from the record itself.
RepeatRule rule_of(const TaskRecord& r) {
    RepeatRule rule;
    rule.start_date = r.start_date;
    rule.stop_date = r.stop_date;
    rule.flags = r.flags;
    rule.kind = r.repeat_kind;
    rule.parameter = r.repeat_param;
    rule.first_date = r.repeat_first;
    rule.last_date = r.repeat_last;
    return rule;
}

struct Occurrence {
    int64_t start, stop;
    TaskRecord rec;
};

}  // namespace

// False for an invalid date, with from and to untouched, or when the series ended before today:
// with today 10 June and a last date of 1 June, from would lie after to.
bool series_range(const TaskRecord& series, CalDate today, CalDate& from, CalDate& to) {
    if (!is_valid_date(series.repeat_first) || !is_valid_date(series.repeat_last) ||
        !is_valid_date(today))
        return false;
    from = julian_day(today) > julian_day(series.repeat_first) ? today : series.repeat_first;
    to = series.repeat_last;
    CalDate limit = from;
    if (step_date(limit, 0, 0, 10) && julian_day(limit) < julian_day(to)) to = limit;
    return julian_day(from) <= julian_day(to);
}

SeriesReport series_conflicts(const CalendarDb& db, const TaskRecord& series,
                              const std::vector<uint32_t>& resources, CalDate today,
                              uint32_t viewer) {
    SeriesReport report;
    CalDate from, to;
    if (!series_range(series, today, from, to)) return report;

    // The series' own occurrences, in date order.
    std::vector<Occurrence> own;
    // One working copy serves every occurrence: only its dates change, while times, serial and
    // group stay those of the series.
    TaskRecord occ = series;
    expand_repeats(rule_of(series), from, to, [&](const RepeatRule& r) {
        // An occurrence that began before the range belongs to an earlier date.
        if (julian_day(r.start_date) < julian_day(from)) return 0;
        occ.start_date = r.start_date;
        occ.stop_date = r.stop_date;
        own.push_back({start_minute(occ), stop_minute(occ), occ});
        return 0;
    });
    // Set before the early return, so the count is right even when no resources are given.
    report.occurrences = int(own.size());
    if (own.empty() || resources.empty()) return report;
    // Taken from the first occurrence and used for all. A stop before the start counts as 0, since
    // a negative length would move the search window past the candidate's start.
    const int64_t length = std::max<int64_t>(0, own.front().stop - own.front().start);
    // The stop date, not the start date, so that a last occurrence running past midnight is also
    // compared with the next day's schedules.
    const CalDate scan_to = own.back().rec.stop_date;

    // One flag per occurrence: an occurrence that meets two schedules gives two clashes but adds 1
    // to report.clashing.
    std::vector<char> clashes_at(own.size(), 0);
    struct Found {
        size_t occurrence;
        size_t resource;
        SeriesClash clash;
    };
    std::vector<Found> found;

    if (!tasks_set_open(db.store)) ++report.opens;
    TasksSetUse use(db);
    if (!use.ok()) {
        report.failed = true;
        return report;
    }
    ActivityContext ctx;
    ctx.store = &db.store;
    ctx.calendar_dir = db.dir;
    for (size_t ri = 0; ri < resources.size(); ++ri) {
        const int rc = scan_activities(
            ctx, resources[ri], TaskRecord::kKindSchedule, from, scan_to,
            [&](const TaskRecord& cand) {
                // Zero means no serial or no group. Without these tests, a series with group 0
                // would take every ungrouped schedule for its own and skip it.
                const bool mine = (series.serial != 0 && cand.serial == series.serial) ||
                                  (series.group != 0 && cand.group == series.group);
                if (mine || !is_valid_date(cand.start_date) || !is_valid_date(cand.stop_date))
                    return 1;
                const int64_t a1 = start_minute(cand), a2 = stop_minute(cand);
                // Only occurrences starting from a1 - length to a2 can meet the candidate.
                auto it =
                    std::lower_bound(own.begin(), own.end(), a1 - length,
                                     [](const Occurrence& o, int64_t v) { return o.start < v; });
                // With a candidate from minute 600 to 660 and a length of 30, this visits starts
                // 570 to 660. Both ends are included, so schedules_overlap has the final say.
                for (; it != own.end() && it->start <= a2; ++it) {
                    if (!schedules_overlap(cand, it->rec)) continue;
                    const size_t i = size_t(it - own.begin());
                    clashes_at[i] = 1;
                    SeriesClash c;
                    c.date = it->rec.start_date;
                    c.start = it->rec.start_time;
                    c.stop = it->rec.stop_time;
                    c.resource = resources[ri];
                    c.other = cand;
                    c.other.description = visible_description(cand, viewer);
                    found.push_back({i, ri, std::move(c)});
                }
                return 1;
            });
        // A scan that ran to its end gives kNoRecord; any other code is a failure.
        if (rc != kNoRecord) {
            report_store_failure(StoreFailure::ReadNote, kTasksFile, rc, db.store);
            report.failed = true;
            break;
        }
    }
    // Matches were gathered resource by resource; the report goes by occurrence, then by the order
    // of resources, with ties left in scan order.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.occurrence != b.occurrence ? a.occurrence < b.occurrence : a.resource < b.resource;
    });
    for (Found& f : found) report.clashes.push_back(std::move(f.clash));
    report.clashing = int(std::count(clashes_at.begin(), clashes_at.end(), 1));
    return report;
}

std::vector<TaskRecord> repeating_schedules_in(const CalendarDb& db, uint32_t resource,
                                               int64_t from, int64_t to, uint32_t viewer,
                                               bool* failed) {
    std::vector<TaskRecord> out;
    if (failed) *failed = false;
    if (to <= from) return out;
    CalDate first, last;
    ClockTime t;
    // The end is exclusive: if to is midnight, to - 1 is 23:59 of the day before, so the following
    // day is not scanned.
    if (!moment_of_minute(from, first, t) || !moment_of_minute(to - 1, last, t)) return out;
    ActivityContext ctx;
    ctx.store = &db.store;
    ctx.calendar_dir = db.dir;
    ctx.user = viewer;
    const int rc = scan_activities(
        ctx, resource, TaskRecord::kKindSchedule, first, last, [&](const TaskRecord& occ) {
            if (!occ.repeats() || !is_valid_date(occ.start_date) || !is_valid_date(occ.stop_date))
                return 1;
            // A schedule that only touches the span, stopping at from or starting at to, is left
            // out.
            if (stop_minute(occ) <= from || start_minute(occ) >= to) return 1;
            for (const TaskRecord& seen : out)
                if (seen.serial == occ.serial) return 100;
            // The entry keeps the dates of the first occurrence met inside the span, not those of
            // the series' start.
            TaskRecord r = occ;
            r.description = visible_description(occ, viewer);
            out.push_back(std::move(r));
            // One entry a series: its other occurrences add nothing.
            return 100;
        });
    if (rc != kNoRecord) {
        report_store_failure(StoreFailure::ReadNote, kTasksFile, rc, db.store);
        if (failed) *failed = true;
    }
    return out;
}

}  // namespace varnola
