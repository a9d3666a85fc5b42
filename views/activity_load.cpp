/*
 * Reads Activities for the day list popup and for the marks of small grids, and supplies the
 * ordering and month-range helpers they use. Both loaders construct a TasksOpen first and come
 * back empty when it isn't ok. They then scan with a context built from the ViewState and copy
 * what they need inside a callback, because the tasks set may close as soon as TasksOpen goes out
 * of scope. Every TasksOpen shares one busy deadline, so one long wait on a lock shortens the
 * opens that follow. The popup text is made later from the copied entries alone.
 */
#include "views/activity_load.h"

#include <algorithm>
#include <chrono>

#include "dates/caldate.h"
#include "dates/date_text.h"
#include "platform/record_store.h"
#include "store/activity_store.h"
#include "store/visible_description.h"

namespace varnola {

int date_order(CalDate a, CalDate b) {
    if (a.year != b.year) return a.year < b.year ? -1 : 1;
    if (a.month != b.month) return a.month < b.month ? -1 : 1;
    if (a.day != b.day) return a.day < b.day ? -1 : 1;
    return 0;
}

// Packs the time into one number with the hour highest, so a plain compare orders by hour, minute,
// then second: 9:30:00 gives 9 x 65536 + 30 x 256 = 597504.
uint32_t clock_order(ClockTime t) { return uint32_t(t.hour) << 16 | t.minute << 8 | t.seconds; }

namespace {
// Starts at the clock's epoch, so the first open waits normally.
std::chrono::steady_clock::time_point g_tasks_busy_until;
}  // namespace

// Without a store or calendar directory ok() is false while result() stays 0, so callers must test
// ok() and not the result alone.
TasksOpen::TasksOpen(const ViewState& s) : store_(s.store) {
    if (!store_ || s.calendar_dir.empty()) return;
    // A set that is already open is borrowed: opened_ stays false, and the destructor leaves it to
    // its holder.
    if (store_->definition(kTasksFile)) {
        ok_ = true;
        return;
    }
    def_ = calendar_file_def(kTasksFile, s.calendar_dir);
    const auto now = std::chrono::steady_clock::now();
    // The store's timeout is changed for this one open only and must be put back whatever the
    // result, since other users of the store share it.
    const int timeout = store_->lock_timeout_ms();
    if (now < g_tasks_busy_until) store_->set_lock_timeout_ms(0);
    result_ = store_->set_open(def_);
    store_->set_lock_timeout_ms(timeout);
    // Only an open that really waited sets the deadline. A quick failure inside the span doesn't
    // extend it, so once the span is over the next open waits in full again.
    if (result_ == kErrLockTimeout && now >= g_tasks_busy_until)
        g_tasks_busy_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    ok_ = opened_ = result_ == 0;
    // The detail numbers belong to the store's latest failure, so they are copied before another
    // call can replace them.
    if (!ok_) {
        detail1_ = store_->detail1();
        detail2_ = store_->detail2();
    }
}

TasksOpen::~TasksOpen() {
    if (opened_) store_->set_close(def_);
}

CalDate first_of(int month, int year) { return CalDate{1, uint8_t(month), int16_t(year)}; }

CalDate last_of(int month, int year) {
    // A day count below 1 becomes day 1, which keeps the day field from being 0.
    return CalDate{uint8_t(std::max(1, days_in_month(month, year))), uint8_t(month), int16_t(year)};
}

ActivityContext activity_context(const ViewState& s) {
    ActivityContext ctx;
    ctx.store = s.store;
    ctx.calendar_dir = s.calendar_dir;
    ctx.user = s.user;
    ctx.show_assigned = s.config.type_filter & UserConfigRecord::kFilterAssigned;
    ctx.selected_resources = s.selected_resources;
    return ctx;
}

// Returns false, with out emptied, when the tasks set can't be opened; a day without Activities
// gives true and an empty list.
bool load_day_box(const ViewState& state, CalDate day, std::vector<DayBoxEntry>& out) {
    out.clear();
    TasksOpen open(state);
    if (!open.ok()) return false;
    const uint32_t dv = date_value(day);
    scan_activities(activity_context(state), state.user, 23, day, day, [&](const TaskRecord& rec) {
        const uint32_t sv = date_value(rec.start_date), ev = date_value(rec.stop_date);
        if (sv > dv || ev < dv) return 1;
        // One group is listed once, even if several Resources hold copies of it. A repeating
        // record is dropped only when the listed entry belongs to another Resource, so two
        // occurrences for the same Resource on this day both stay.
        for (const DayBoxEntry& e : out)
            if (e.group == rec.group && (!rec.repeats() || e.resource != rec.resource)) return 1;
        DayBoxEntry e;
        e.serial = rec.serial;
        e.start_time = rec.start_time;
        e.start_date = rec.start_date;
        e.stop_date = rec.stop_date;
        e.stop_time = rec.stop_time;
        e.type = rec.kind;
        // At most one display bit is set. For the 10th, an Activity from the 10th to the 12th
        // starts here, one from the 8th to the 10th ends here, and one from the 9th to the 11th is
        // inside; a one-day Activity gets none.
        if (sv == dv && ev > dv) e.type |= DayBoxEntry::kStartsHereEndsLater;
        if (sv < dv && ev == dv) e.type |= DayBoxEntry::kBeganEarlierEndsHere;
        if (sv < dv && ev > dv) e.type |= DayBoxEntry::kInside;
        e.priority = rec.priority;
        e.resource = rec.resource;
        e.group = rec.group;
        e.description = visible_description(rec, state.user);
        out.push_back(std::move(e));
        // Answering 0 ends the scan at the limit. This happens before the sort, so a fuller day
        // keeps the first 100 entries the scan gave, not the first 100 in display order.
        return out.size() >= kDayBoxMax ? 0 : 1;
    });
    // The display bits are not part of the kind for the order.
    std::stable_sort(out.begin(), out.end(), [](const DayBoxEntry& a, const DayBoxEntry& b) {
        DayBoxEntry x = a, y = b;
        x.type &= 0x1F;
        y.type &= 0x1F;
        return entry_before(x, y, a.start_date, b.start_date);
    });
    return true;
}

std::string day_box_text(const DayBoxEntry& e, const RegionalSettings& rs) {
    const uint8_t kind = e.type & 0x0F;
    if (kind == TaskRecord::kKindToDo) return "<TODO> " + e.description;
    if (kind == TaskRecord::kKindEvent) return "<EVENT> " + e.description;
    if (e.type & DayBoxEntry::kInside) return e.description;
    const std::string start =
        (e.type & DayBoxEntry::kBeganEarlierEndsHere) ? "...." : format_time(e.start_time, rs);
    const std::string stop =
        (e.type & DayBoxEntry::kStartsHereEndsLater) ? "...." : format_time(e.stop_time, rs);
    return start + " - " + stop + " " + e.description;
}

// When the set can't be opened the marks are all 0, the same as for a month without Activities.
DayMarks build_day_marks(const ViewState& state, int month, int year) {
    DayMarks marks{};
    TasksOpen open(state);
    if (!open.ok()) return marks;
    const CalDate first = first_of(month, year);
    const CalDate last = last_of(month, year);
    // The user's pass brings the Activities the user assigned (type filter bit 0x10) with
    // own bits, as the scan's second pass does.
    const ActivityContext ctx = activity_context(state);
    auto mark = [&](bool own) {
        return [&marks, &first, &last, own, month, year](const TaskRecord& rec) {
            const uint32_t s = date_value(rec.start_date), e = date_value(rec.stop_date);
            if (e < date_value(first) || s > date_value(last)) return 1;
            // An occurrence that began before the month is marked from day 1: 28 March to 3 April
            // sets bytes 1, 2 and 3 of April.
            const int from = s >= date_value(first) ? rec.start_date.day : 1;
            const uint8_t bit = show_bit(rec.kind, own);
            // Up to the month's last day: bytes past it mean no day.
            const int last_day = days_in_month(month, year);
            for (int d = std::max(from, 1); d <= last_day; ++d) {
                if (date_value(CalDate{uint8_t(d), uint8_t(month), int16_t(year)}) > e) break;
                marks[d] |= bit;
            }
            return 1;
        };
    };
    scan_activities(ctx, state.user, 7, first, last, mark(true));
    // The user may be among the selected Resources and is skipped here; otherwise the user's own
    // Activities would also get the bits of others.
    for (uint32_t r : state.selected_resources)
        if (r != state.user) scan_activities(ctx, r, 7, first, last, mark(false));
    return marks;
}

}  // namespace varnola
