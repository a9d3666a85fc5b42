/*
 * Builds the snapshot of one week that the window and the pictures draw from. load_week opens the
 * tasks set, scans the user and then the other selected Resources, merges what they share and
 * sorts the result. Errors and the count of damaged records travel in the WeekData itself, and the
 * two text functions turn them into messages afterwards.
 */
#include "views/week/week_data.h"

#include <algorithm>
#include <unordered_map>

#include "dates/caldate.h"
#include "platform/record_store.h"
#include "store/activity_store.h"
#include "store/visible_description.h"
#include "views/activity_load.h"

namespace varnola {

// Wednesday is 4, so it goes back 4 - 2 = 2 days; Sunday is 1 and needs its own case, or it would
// go forward to the next Monday.
CalDate week_monday(CalDate day) {
    const int weekday = day_of_week(day);  // 1 = Sunday
    return date_plus_days(day, weekday == 1 ? -6 : -(weekday - 2));
}

bool entry_on_day(const WeekEntry& e, CalDate day) {
    const uint32_t d = date_value(day);
    return date_value(e.date) <= d && d <= date_value(e.stop_date);
}

bool load_week(const ViewState& state, CalDate monday, bool with_done, WeekData& out) {
    out.monday = monday;
    out.entries.clear();
    out.damaged = 0;
    out.error = out.error_detail1 = out.error_detail2 = 0;
    out.open_failed = false;
    TasksOpen open(state);
    if (!open.ok()) {
        // Without a store or a calendar directory the load returns false but leaves error and
        // open_failed clear, unlike a failed open.
        if (!state.store || state.calendar_dir.empty()) return false;
        out.open_failed = true;
        out.error = open.result();
        out.error_detail1 = open.detail1();
        out.error_detail2 = open.detail2();
        return false;
    }
    const CalDate sunday = date_plus_days(monday, 6);
    const ActivityContext ctx = activity_context(state);
    ScanReport report;
    // Group and, for a repeating Activity, the date: where an entry already stands.
    std::unordered_map<uint64_t, size_t> seen;

    auto scan_for = [&](uint32_t resource, bool own) {
        // After a failed scan the remaining Resources are skipped, so the first error and its
        // details are kept.
        if (out.error) return;
        const int rc = scan_activities(
            ctx, resource, 0x07, monday, sunday,
            [&](const TaskRecord& rec) {
                if (!with_done && rec.is_done()) return 1;
                if (!is_valid_date(rec.start_date) || !is_valid_date(rec.stop_date)) return 1;
                const uint8_t bit = show_bit(rec.kind, own);
                // Group in the high half, date in the low half. A single Activity uses 0 there, so
                // its group alone identifies it.
                const uint64_t key =
                    uint64_t(rec.group) << 32 | (rec.repeats() ? date_value(rec.start_date) : 0);
                if (auto at = seen.find(key); at != seen.end()) {
                    out.entries[at->second].show_bits |= bit;
                    return 1;
                }
                WeekEntry e;
                e.show_bits = bit;
                e.type = rec.kind;
                e.priority = rec.priority;
                e.description = visible_description(rec, state.user);
                e.date = rec.start_date;
                e.stop_date = rec.stop_date;
                e.start_time = rec.start_time;
                e.stop_time = rec.stop_time;
                e.group = rec.group;
                e.resource = rec.resource;
                e.serial = rec.serial;
                e.repeats = rec.repeats();
                // The size before push_back is the index the entry will get. Sorting moves
                // entries, so it must wait until the scans are over.
                seen.emplace(key, out.entries.size());
                out.entries.push_back(std::move(e));
                return 1;
            },
            &report);
        // Finding no record is a normal end, and damaged records are counted in the report instead
        // of failing the load.
        if (rc != 0 && rc != kNoRecord && rc != kErrRecordDamaged) {
            out.error = rc;
            out.error_detail1 = state.store->detail1();
            out.error_detail2 = state.store->detail2();
        }
    };
    // The user goes first: a shared entry keeps the serial and resource of the user's record, and
    // later scans only add their bit.
    scan_for(state.user, true);
    for (uint32_t r : state.selected_resources)
        if (r != state.user) scan_for(r, false);
    out.damaged = report.damaged;
    std::stable_sort(
        out.entries.begin(), out.entries.end(),
        [](const WeekEntry& a, const WeekEntry& b) { return month_entry_before(a, b); });
    return out.error == 0;
}

std::string week_load_failure_text(const WeekData& d) {
    return view_load_failure_text(d.open_failed, d.error, d.error_detail1, d.error_detail2);
}

std::string week_load_skipped_text(const WeekData& d) { return view_load_skipped_text(d.damaged); }

}  // namespace varnola
