#include "views/month/month_data.h"

#include <algorithm>

#include "dates/caldate.h"
#include "dates/date_text.h"
#include "platform/record_store.h"
#include "platform/store_files.h"
#include "store/activity_store.h"
#include "store/visible_description.h"

namespace varnola {

bool month_entry_before(const MonthEntry& a, const MonthEntry& b) {
    return entry_before(a, b, a.date, b.date);
}

void sort_month_entries(std::vector<MonthEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), month_entry_before);
}

bool load_month(const ViewState& state, int month, int year, MonthViewData& out) {
    out.month = month;
    out.year = year;
    out.entries.clear();
    out.limit_reached = false;
    out.damaged = 0;
    TasksOpen open(state);
    if (!open.ok()) return false;
    const ActivityContext ctx = activity_context(state);
    ScanReport report;

    auto scan_for = [&](uint32_t resource, bool own) {
        scan_activities(
            ctx, resource, out.type_mask, first_of(month, year), last_of(month, year),
            [&](const TaskRecord& rec) {
                const uint8_t bit = show_bit(rec.kind, own);
                for (MonthEntry& e : out.entries) {
                    if (e.group == rec.group && (!rec.repeats() || e.date == rec.start_date)) {
                        e.show_bits |= bit;
                        return 1;
                    }
                }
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
    };
    scan_for(state.user, true);
    for (uint32_t r : state.selected_resources)
        if (r != state.user) scan_for(r, false);
    out.damaged = report.damaged;
    sort_month_entries(out.entries);
    return true;
}

}  // namespace varnola
