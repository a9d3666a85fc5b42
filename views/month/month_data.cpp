/*
 * Collects one month's Activities, the user's own and those of the selected resources, into a
 * single sorted list. load_month opens the store, tries to hold one read lock, and scans one
 * resource after another; an Activity met again adds a show bit to its entry instead of a second
 * line. Failures are left in the output as codes and counts, which the text functions turn into
 * messages, empty when there is nothing to tell.
 */
#include "views/month/month_data.h"

#include <algorithm>

#include "dates/caldate.h"
#include "dates/date_text.h"
#include "platform/record_store.h"
#include "platform/store_files.h"
#include "store/activity_store.h"
#include "store/store_ops.h"
#include "store/visible_description.h"

namespace varnola {

bool month_entry_before(const MonthEntry& a, const MonthEntry& b) {
    return entry_before(a, b, a.date, b.date);
}

void sort_month_entries(std::vector<MonthEntry>& entries) {
    // Being stable, the sort keeps entries that compare equal in the order they were scanned, the
    // user's own first.
    std::stable_sort(entries.begin(), entries.end(), month_entry_before);
}

// The caller sets type_mask and max_entries in out beforehand. Having no store or calendar folder
// returns false with error still 0, so no message follows; a reached limit or damaged records
// alone still return true.
bool load_month(const ViewState& state, int month, int year, MonthViewData& out) {
    out.month = month;
    out.year = year;
    out.entries.clear();
    out.limit_reached = false;
    out.damaged = 0;
    out.error = out.error_detail1 = out.error_detail2 = 0;
    out.open_failed = false;
    TasksOpen open(state);
    if (!open.ok()) {
        if (!state.store || state.calendar_dir.empty()) return false;
        out.open_failed = true;
        out.error = open.result();
        out.error_detail1 = open.detail1();
        out.error_detail2 = open.detail2();
        return false;
    }
    const ActivityContext ctx = activity_context(state);
    ScanReport report;
    // One shared lock over the whole load (the callbacks below only collect): every scan sees
    // the same state of the calendar, and on a network share the lock with its revalidation
    // is paid once instead of again after every Activity found. Without it (a lock that
    // timed out, a transaction of the caller) each scan locks for itself.
    struct Hold {
        RecordStore* store;
        bool on;
        ~Hold() {
            if (on) store->read_release();
        }
    } hold{state.store, state.store->read_hold() == 0};
    // The user comes first and only once, even if also selected. An entry takes its texts and
    // times from the first record met, so the user's own record wins.
    std::vector<uint32_t> scanned{state.user};
    for (uint32_t r : state.selected_resources)
        if (r != state.user) scanned.push_back(r);
    prefetch_scans(ctx, scanned, out.type_mask, first_of(month, year), last_of(month, year));

    auto scan_for = [&](uint32_t resource, bool own) {
        // After a failed scan the remaining resources are skipped, which keeps the first error's
        // details.
        if (out.error) return;
        const int rc = scan_activities(
            ctx, resource, out.type_mask, first_of(month, year), last_of(month, year),
            [&](const TaskRecord& rec) {
                const uint8_t bit = show_bit(rec.kind, own);
                for (MonthEntry& e : out.entries) {
                    // Occurrences of a repeating Activity are told apart by date: one on the 3rd
                    // and the 10th makes two entries, and meeting the 3rd again only adds a bit.
                    if (e.group == rec.group && (!rec.repeats() || e.date == rec.start_date)) {
                        e.show_bits |= bit;
                        return 1;
                    }
                }
                // Checked after the merge, so a listed Activity still gets its bit when the list
                // is full. A max_entries of 0 means no limit.
                if (out.max_entries > 0 && int(out.entries.size()) >= out.max_entries) {
                    out.limit_reached = true;
                    return 0;
                }
                MonthEntry e;
                e.show_bits = bit;
                e.type = rec.kind;
                e.priority = rec.priority;
                e.description = visible_description(rec, state.user);
                e.date = rec.start_date;
                e.start_time = rec.start_time;
                e.stop_time = rec.stop_time;
                e.group = rec.group;
                e.resource = rec.resource;
                e.serial = rec.serial;
                e.repeats = rec.repeats();
                out.entries.push_back(std::move(e));
                return 1;
            },
            &report);
        // Finding no record is no failure, and damaged records are told through the count in
        // report instead.
        if (rc != 0 && rc != kNoRecord && rc != kErrRecordDamaged) {
            out.error = rc;
            out.error_detail1 = state.store->detail1();
            out.error_detail2 = state.store->detail2();
        }
    };
    for (uint32_t r : scanned) scan_for(r, r == state.user);
    out.damaged = report.damaged;
    sort_month_entries(out.entries);
    return out.error == 0;
}

std::string view_load_failure_text(bool open_failed, int error, int detail1, int detail2) {
    if (error == 0) return "";
    return store_failure_text(open_failed ? StoreFailure::Open : StoreFailure::ReadNote, error,
                              detail1, detail2);
}

std::string view_load_skipped_text(int damaged) {
    if (damaged == 0) return "";
    return std::to_string(damaged) + " Activities could not be read; run varnola-store check";
}

std::string month_load_failure_text(const MonthViewData& d) {
    return view_load_failure_text(d.open_failed, d.error, d.error_detail1, d.error_detail2);
}

std::string month_load_skipped_text(const MonthViewData& d) {
    return view_load_skipped_text(d.damaged);
}

}  // namespace varnola
