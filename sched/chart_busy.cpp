/*
 * Builds the busy maps of a chart: one bit map per Resource row and a further one of the slots in
 * which no row is busy. fill_chart_maps allocates the maps, reads the Schedules of the rows under
 * one open of the tasks set, marks them, and derives the free map last, because it is computed
 * from the finished rows. Spans go in as absolute minute numbers and the map subtracts its origin;
 * runs() gives slot numbers back.
 */
#include "sched/chart_busy.h"

#include <algorithm>
#include <new>

#include "dates/caldate.h"
#include "dates/clock_time.h"
#include "platform/store_files.h"
#include "store/activity_store.h"
#include "store/task_record.h"

namespace varnola {
namespace {

constexpr int64_t kDay = 1440;

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

// Rounds up so that the map never exceeds kChartMapSlots slots: one minute more than twice that
// limit gives 3 minutes per slot.
int64_t chart_granularity(int64_t minutes) {
    if (minutes <= kChartMapSlots) return 1;
    return (minutes + kChartMapSlots - 1) / kChartMapSlots;
}

SpanBusyMap::SpanBusyMap(int64_t origin, int64_t minutes, int64_t g)
    : origin_(origin), g_(std::max<int64_t>(g, 1)) {
    // A partial last slot counts as a whole one: 100 minutes at 30 per slot make 4. Negative
    // lengths give an empty map.
    slots_ = (std::max<int64_t>(minutes, 0) + g_ - 1) / g_;
    // Sized from the slot count: a partial last byte still has its byte.
    bits_.assign(size_t((slots_ + 7) / 8), 0);
}

void SpanBusyMap::mark_span(int64_t start, int64_t stop) {
    if (stop <= start || slots_ == 0) return;
    // With origin 1000 and g 10, the span 995 to 1025 gives -1 to 2, clipped to slots 0 to 2.
    int64_t first = floor_div(start - origin_, g_);
    int64_t last = floor_div(stop - 1 - origin_, g_);
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, slots_ - 1);
    if (first > last) return;
    // Whole bytes at once between the partial ends.
    int64_t i = first;
    // For slots 5 to 20 this loop sets 5 to 7, the next fills the byte of 8 to 15, and the last
    // sets 16 to 20.
    for (; i <= last && (i & 7); ++i) bits_[size_t(i >> 3)] |= uint8_t(0x80 >> (i & 7));
    for (; i + 7 <= last; i += 8) bits_[size_t(i >> 3)] = 0xFF;
    for (; i <= last; ++i) bits_[size_t(i >> 3)] |= uint8_t(0x80 >> (i & 7));
}

// Bytes are matched by index, so the maps must share this one's origin and granularity. With no
// maps at all, every slot comes out free.
void SpanBusyMap::set_free_of(const std::vector<SpanBusyMap>& maps) {
    for (size_t b = 0; b < bits_.size(); ++b) {
        uint8_t any = 0;
        for (const SpanBusyMap& m : maps)
            if (b < m.bits_.size()) any |= m.bits_[b];
        bits_[b] = uint8_t(~any);
    }
    // The bits past the last slot stay clear.
    if (slots_ & 7) bits_.back() &= uint8_t(0xFF << (8 - (slots_ & 7)));
}

// Returns the stretches of set bits as first and last slot, both included and cut to the asked
// range: with slots 3 to 9 set, runs(5, 20) gives (5, 9). run is -1 while no stretch is open.
std::vector<std::pair<int64_t, int64_t>> SpanBusyMap::runs(int64_t from, int64_t to) const {
    std::vector<std::pair<int64_t, int64_t>> out;
    from = std::max<int64_t>(from, 0);
    to = std::min<int64_t>(to, slots_ - 1);
    int64_t run = -1;
    int64_t i = from;
    while (i <= to) {
        const uint8_t byte = bits_[size_t(i >> 3)];
        // Skip whole bytes that cannot change the state of the run.
        if ((i & 7) == 0 && i + 7 <= to && (byte == 0x00 || byte == 0xFF)) {
            if (byte == 0xFF && run < 0) run = i;
            if (byte == 0x00 && run >= 0) {
                out.emplace_back(run, i - 1);
                run = -1;
            }
            i += 8;
            continue;
        }
        const bool set = byte & (0x80 >> (i & 7));
        if (set && run < 0) run = i;
        if (!set && run >= 0) {
            out.emplace_back(run, i - 1);
            run = -1;
        }
        ++i;
    }
    // A stretch still open at the end is closed at to, even if the following slot is set.
    if (run >= 0) out.emplace_back(run, to);
    return out;
}

bool moment_of_minute(int64_t minute, CalDate& date, ClockTime& time) {
    const int64_t day = floor_div(minute, kDay);
    // Minute 0 is 00:00 on 2 January 1900, hence the + 1. Minute -1 falls on day -1 with m = 1439,
    // which is 23:59 on 1 January.
    const int64_t j = day + int64_t(julian_day(1, 1, 1900)) + 1;
    // Checked before the cast, which would otherwise narrow the number to a wrong day. On failure
    // date and time are left untouched.
    if (j < INT32_MIN || j > INT32_MAX) return false;
    CalDate d = date_from_julian(JulianDay(j));
    if (!is_valid_date(d)) return false;
    const int64_t m = minute - day * kDay;
    date = d;
    time = ClockTime{0, uint8_t(m % 60), uint8_t(m / 60), 0};
    return true;
}

ChartMaps fill_chart_maps(const CalendarDb& db, int64_t origin, int64_t minutes, int64_t g,
                          const std::vector<uint32_t>& resources) {
    ChartMaps out;
    std::vector<uint32_t> rows = resources;
    try {
        out.free = SpanBusyMap(origin, minutes, g);
        out.rows.reserve(resources.size());
        for (size_t i = 0; i < resources.size(); ++i) out.rows.emplace_back(origin, minutes, g);
    } catch (const std::bad_alloc&) {
        out.short_of_memory = true;
        // Keeps only the rows that got a map, so that rows[i] and out.rows[i] stay a pair below.
        rows.resize(out.rows.size());
    }
    if (out.short_of_memory && out.free.slot_count() == 0) {
        out.rows.clear();
        return out;
    }
    CalDate from, to;
    ClockTime ft, tt;
    // The last minute is taken inside the span, so a chart ending at midnight does not read the
    // following day.
    const bool dates = moment_of_minute(origin, from, ft) &&
                       moment_of_minute(origin + std::max<int64_t>(minutes - 1, 0), to, tt);
    if (dates && !rows.empty()) {
        if (!tasks_set_open(db.store)) ++out.opens;
        TasksSetUse use(db);  // one open for every row
        if (!use.ok()) {
            out.failed = true;
        } else {
            ActivityContext ctx;
            ctx.store = &db.store;
            ctx.calendar_dir = db.dir;
            for (size_t i = 0; i < rows.size() && !out.failed; ++i) {
                SpanBusyMap& map = out.rows[i];
                const int rc = scan_activities(
                    ctx, rows[i], TaskRecord::kKindSchedule, from, to, [&](const TaskRecord& occ) {
                        if (!is_valid_date(occ.start_date) || !is_valid_date(occ.stop_date))
                            return 1;
                        const int64_t s =
                            minute_number(occ.start_date.year, occ.start_date, occ.start_time);
                        const int64_t e =
                            minute_number(occ.stop_date.year, occ.stop_date, occ.stop_time);
                        map.mark_span(s, e);
                        return 1;
                    });
                if (rc != kNoRecord) {
                    report_store_failure(StoreFailure::ReadNote, kTasksFile, rc, db.store);
                    // Ends the loop over the rows. The maps are still returned with what was
                    // marked so far, so callers must look at failed.
                    out.failed = true;
                }
            }
        }
    }
    out.free.set_free_of(out.rows);
    return out;
}

}  // namespace varnola
