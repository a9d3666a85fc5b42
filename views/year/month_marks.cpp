/*
 * Turns Activities into day marks for a run of consecutive months. The pass builders choose whose
 * Activities are read and with which bits, and collect_marks scans once per pass and spreads every
 * occurrence over the months it touches. The views therefore differ only in the passes, the span
 * and the assigned flag they hand in. No result is kept between calls, so a change in the store
 * shows only after another call.
 */
#include "views/year/month_marks.h"

#include <algorithm>

#include "dates/caldate.h"
#include "store/resources.h"

namespace varnola {

std::vector<DayMarks> collect_marks(const ViewState& state, MonthSpan span,
                                    const std::vector<MarksPass>& passes, bool assigned) {
    std::vector<DayMarks> marks(size_t(std::max(0, span.count)), DayMarks{});
    if (marks.empty() || span.month < 1 || span.month > 12) return marks;
    struct Month {
        uint32_t first, last;
        int last_day;
    };
    std::vector<Month> months;
    int m = span.month, y = span.year;
    for (int i = 0; i < span.count; ++i) {
        months.push_back(
            {date_value(first_of(m, y)), date_value(last_of(m, y)), days_in_month(m, y)});
        if (++m > 12) m = 1, ++y;
    }
    const CalDate from = first_of(span.month, span.year);
    // The loop left m and y one month past the span, so the end is a step back: 11/1993 with count
    // 3 leaves 2/1994, and the scan ends on January 31, 1994.
    const CalDate to = last_of(m == 1 ? 12 : m - 1, m == 1 ? y - 1 : y);

    TasksOpen open(state);
    if (!open.ok()) return marks;
    ActivityContext ctx = activity_context(state);
    ctx.show_assigned = assigned;
    for (const MarksPass& pass : passes) {
        scan_activities(ctx, pass.resource, 0x07, from, to, [&](const TaskRecord& rec) {
            if (!is_valid_date(rec.start_date) || !is_valid_date(rec.stop_date)) return 1;
            const uint32_t s = date_value(rec.start_date), e = date_value(rec.stop_date);
            const uint8_t bit = show_bit(rec.kind, pass.own);
            for (size_t i = 0; i < months.size(); ++i) {
                const Month& mo = months[i];
                if (e < mo.first || s > mo.last) continue;
                // Clips the occurrence to this month: November 20 to January 5 gives 20 to 30,
                // then 1 to 31, then 1 to 5. Days count from 1, so slot 0 stays zero.
                const int d0 = s >= mo.first ? rec.start_date.day : 1;
                const int d1 = e <= mo.last ? rec.stop_date.day : mo.last_day;
                for (int d = d0; d <= d1; ++d) marks[i][size_t(d)] |= bit;
            }
            return 1;
        });
    }
    return marks;
}

std::vector<MarksPass> quarter_passes(const ViewState& state) {
    std::vector<MarksPass> passes{{state.user, true}};
    // The user already has the first pass; a second one would add the others' bits to the same
    // days.
    for (uint32_t r : state.selected_resources)
        if (r != state.user) passes.push_back({r, false});
    return passes;
}

bool quarter_assigned(const ViewState& state) {
    return state.config.type_filter & UserConfigRecord::kFilterAssigned;
}

std::vector<MarksPass> year_passes(const ViewState& state) {
    std::vector<MarksPass> passes{{state.user, true}};
    if (!state.store || state.calendar_dir.empty()) return passes;
    // Every record whose id carries a type (User or Resource); the calendar record has none.
    for (const ResourceListEntry& e :
         list_resources(CalendarDb{*state.store, state.calendar_dir}, 0xFFFF, 0, 0))
        if (e.id != state.user) passes.push_back({e.id, true});
    return passes;
}

}  // namespace varnola
