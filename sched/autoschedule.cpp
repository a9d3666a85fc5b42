/*
 * Finds free time for a Schedule by turning the searched days into a map of fixed-size slots, one
 * bit each. auto_schedule has the parameters edited and validated, then build_busy_map blocks the
 * unwanted weekdays and hours and adds the Schedules of the chosen Resources. SlotSearch walks
 * that map from front to back and keeps its place between offers, so later_today() or next_day()
 * must run after an offer before next() is called again; otherwise the same start can come back.
 * Positions are counted from 00:00 of the from date and become dates again only when an offer is
 * built.
 */
#include "sched/autoschedule.h"

#include <algorithm>
#include <new>

#include "platform/prompter.h"
#include "platform/store_files.h"
#include "dates/caldate.h"
#include "dates/clock_time.h"
#include "store/activity_store.h"

namespace varnola {
namespace {

constexpr int64_t kDay = 1440;
// The largest map built: far beyond any range the dialog's two-digit years can give at one
// minute, yet small enough that a damaged range cannot ask for gigabytes.
constexpr int64_t kMaxSlots = int64_t(1) << 32;

// Rounds down below zero too: floor_div(-1, 30) is -1 where plain division gives 0. Without this,
// a span ending just before the map would block slot 0.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

int64_t minutes_of_day(ClockTime t) { return int64_t(t.hour) * 60 + t.minute; }

// Days in the range, to - from + 1 (0 or less when to lies before from).
int64_t range_days(const AutoScheduleParams& p) {
    return int64_t(julian_day(p.to)) - julian_day(p.from) + 1;
}

int64_t from_minute(CalDate from) { return minute_number(from.year, from, ClockTime{}); }

// A stop before the start counts as length 0, for which SlotSearch still asks one free slot.
int64_t proposed_duration(const TaskRecord& r) {
    int64_t d = minutes_between(r.start_date, r.start_time, r.stop_date, r.stop_time);
    return d < 0 ? 0 : d;
}

}  // namespace

AutoScheduleParams initial_params(const TaskRecord& proposed, ClockTime hours_from,
                                  ClockTime hours_to) {
    AutoScheduleParams p;
    p.from = proposed.start_date;
    // Both end dates are searched, so this is a range of eight days.
    p.to = date_plus_days(p.from, 7);
    p.hours_from = hours_from;
    p.hours_to = hours_to;
    return p;
}

int64_t granularity_minutes(const AutoScheduleParams& p) {
    switch (p.unit) {
        case kUnitMinutes:
            return p.amount;
        case kUnitHours:
            return int64_t(p.amount) * 60;
        case kUnitDays:
            return int64_t(p.amount) * kDay;
        default:
            return 0;
    }
}

// No check returns early, so a later failure replaces an earlier one. A result of 0 also means the
// range has at least one day: with to before from, the last test fails any positive slot length.
int validate_autoschedule(const AutoScheduleParams& p, const TaskRecord& proposed) {
    using namespace autoschedule_text;
    int failed = 0;
    if ((p.days & 0x7F) == 0) failed = kNoDays;
    if (julian_day(proposed.start_date) > julian_day(p.to)) failed = kFutureOnly;
    int64_t spans = int64_t(julian_day(proposed.stop_date)) - julian_day(proposed.start_date);
    // A Schedule from the 1st to the 3rd gives spans = 2 and so needs a range of three days.
    if (spans > range_days(p) - 1) failed = kTooSmall;
    // Slots must tile every day exactly, or the map's day boundaries drift against the
    // slot numbers of stored Schedules.
    int64_t g = granularity_minutes(p);
    if (p.amount == 0 || g <= 0 || kDay % g != 0) failed = kBadGranularity;
    if (g >= range_days(p) * kDay) failed = kGranularityTooBig;
    return failed;
}

// ---- Busy map ---------------------------------------------------------------------------------

BusyMap::BusyMap(CalDate from, int64_t days, int64_t g)
    : from_(from), days_(days), g_(g), spd_(kDay / g) {
    // The division rounds down, and the extra byte holds the remainder: 12 slots get 2 bytes.
    bits_.assign(size_t(days_ * spd_ / 8 + 1), 0);
}

void BusyMap::mark_busy(int64_t first, int64_t last) {
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, slot_count() - 1);
    // Slot 10 is bit 0x20 of byte 1. When clipping leaves first above last, nothing is marked.
    for (int64_t i = first; i <= last; ++i) bits_[size_t(i >> 3)] |= uint8_t(0x80 >> (i & 7));
}

void BusyMap::mark_span(int64_t start, int64_t stop) {
    if (stop <= start) return;
    // The last occupied minute is stop - 1: 10:00 to 11:00 (600 to 660) on 30-minute slots marks
    // 20 and 21 and leaves 22 open for a start at 11:00. A slot touched only in part is busy as a
    // whole.
    mark_busy(floor_div(start, g_), floor_div(stop - 1, g_));
}

void BusyMap::mark_outside_hours(const AutoScheduleParams& p) {
    const int64_t m1 = minutes_of_day(p.hours_from), m2 = minutes_of_day(p.hours_to);
    const int weekday0 = day_of_week(from_);  // 1 = Sunday
    for (int64_t i = 0; i < days_; ++i) {
        const int64_t day = i * spd_;
        // day_of_week counts from 1 but the mask from bit 0: a range starting on a Saturday (7)
        // tests bit 6, then bit 0 for the Sunday.
        const int bit = int((weekday0 - 1 + i) % 7);
        if (!(p.days & (1u << bit))) {
            mark_busy(day, day + spd_ - 1);
            continue;
        }
        // With 30-minute slots, 9:00 blocks slots 0 to 17 (539 / 30); 9:10 blocks slot 18 as well,
        // because it begins at 9:00.
        if (m1 > 0) mark_busy(day, day + (m1 - 1) / g_);
        // 17:00 blocks from slot 34 on. Hours to of 24:00 gives 48, equal to spd_, so the day
        // stays open to its end.
        if (m2 / g_ < spd_) mark_busy(day + m2 / g_, day + spd_ - 1);
    }
}

int mark_resource_busy(const CalendarDb& db, BusyMap& map, uint32_t resource,
                       const TaskRecord& placed) {
    ActivityContext ctx;
    ctx.store = &db.store;
    ctx.calendar_dir = db.dir;
    const int64_t base = from_minute(map.from());
    const CalDate to = date_plus_days(map.from(), int32_t(map.days() - 1));
    return scan_activities(
        ctx, resource, TaskRecord::kKindSchedule, map.from(), to, [&](const TaskRecord& occ) {
            // The tests against 0 matter: without the one on group, a proposed record with group 0
            // would take all other ungrouped Schedules for its own copies and ignore their time.
            bool own = (placed.serial != 0 && occ.serial == placed.serial) ||
                       (placed.group != 0 && occ.group == placed.group);
            if (!own) {
                int64_t s = minute_number(occ.start_date.year, occ.start_date, occ.start_time);
                int64_t e = minute_number(occ.stop_date.year, occ.stop_date, occ.stop_time);
                map.mark_span(s - base, e - base);
            }
            return 1;
        });
}

std::optional<BusyMap> build_busy_map(const CalendarDb& db, const AutoScheduleParams& p,
                                      const std::vector<uint32_t>& resources,
                                      const TaskRecord& placed, AutoScheduleStats* stats) {
    const int64_t g = granularity_minutes(p), days = range_days(p);
    std::optional<BusyMap> map;
    try {
        // g is tested before it divides. A range that cannot be mapped is thrown as an allocation
        // failure, so it ends in the same message and empty result.
        if (g <= 0 || kDay % g != 0 || days < 1 || days * (kDay / g) > kMaxSlots)
            throw std::bad_alloc();
        map.emplace(p.from, days, g);
    } catch (const std::bad_alloc&) {
        error_box_id(autoschedule_text::kNoMemory);
        return std::nullopt;
    }
    map->mark_outside_hours(p);
    if (!tasks_set_open(db.store) && stats) ++stats->opens;
    TasksSetUse use(db);  // one open for every Resource
    if (!use.ok()) return std::nullopt;
    for (uint32_t id : resources) {
        int rc = mark_resource_busy(db, *map, id, placed);
        // kNoRecord is the normal end of a scan. After any other result the whole map is dropped,
        // since Schedules that were not read would look like free time.
        if (rc != kNoRecord) {
            report_store_failure(StoreFailure::ReadNote, kTasksFile, rc, db.store);
            return std::nullopt;
        }
    }
    return map;
}

// ---- Search -----------------------------------------------------------------------------------

SlotSearch::SlotSearch(const BusyMap& map, const AutoScheduleParams& p, int64_t duration_minutes)
    : map_(map),
      duration_(std::max<int64_t>(duration_minutes, 0)),
      hours_to_(minutes_of_day(p.hours_to)),
      to_(p.to) {
    const int64_t g = map.granularity();
    // Rounds up: 90 minutes on 60-minute slots needs 2.
    needed_ = std::max<int64_t>(1, (duration_ + g - 1) / g);
}

std::optional<SlotOffer> SlotSearch::next() {
    const int64_t g = map_.granularity();
    // The latest stop an offer may have: hours to on the to date.
    const int64_t limit = (int64_t(julian_day(to_)) - julian_day(map_.from())) * kDay + hours_to_;
    for (; pos_ < map_.slot_count(); ++pos_) {
        if (map_.busy(pos_)) {
            count_ = 0;
            continue;
        }
        if (count_ == 0) run_start_ = pos_;
        if (++count_ < needed_) continue;
        // Steps past the slot just counted, so the next call does not count it twice. run_start_
        // and count_ stay as they are for later_today().
        ++pos_;
        const int64_t start = run_start_ * g, stop = start + duration_;
        // Starts only move forward, so once a stretch stops too late no later one can fit; moving
        // pos_ to the end makes further calls return nothing.
        if (stop > limit) {
            pos_ = map_.slot_count();
            return std::nullopt;
        }
        SlotOffer o;
        o.first_slot = run_start_;
        o.start_date = map_.from();
        o.start_time = ClockTime{};
        // The minutes carry into the date: 3420 becomes 9:00 two days after the from date.
        add_minutes(o.start_date, o.start_time, int32_t(start));
        o.stop_date = o.start_date;
        o.stop_time = o.start_time;
        add_minutes(o.stop_date, o.stop_time, int32_t(duration_));
        return o;
    }
    return std::nullopt;
}

// Drops the first slot of the offered run and keeps the rest. After an offer of slots 18 and 19,
// the run is slot 19 alone, and next() offers 19 and 20 if 20 is free.
void SlotSearch::later_today() {
    if (count_ == 0) return;
    ++run_start_;
    --count_;
}

void SlotSearch::next_day() {
    const int64_t spd = map_.slots_per_day();
    pos_ = std::max(pos_, (run_start_ / spd + 1) * spd);
    // Slots counted before the jump must not join a run on the new day.
    count_ = 0;
}

// ---- The command ------------------------------------------------------------------------------

bool auto_schedule(const CalendarDb& db, const std::vector<uint32_t>& resources,
                   TaskRecord& proposed, AutoScheduleParams initial, const AutoScheduleHooks& hooks,
                   AutoScheduleStats* stats) {
    using namespace autoschedule_text;
    AutoScheduleParams p = initial;
    // One round per range. p lives outside the loop, so the dialog opens again with the user's
    // last values; proposed changes only when an offer is taken.
    for (;;) {
        if (!hooks.edit || !hooks.edit(p)) return false;
        if (int bad = validate_autoschedule(p, proposed)) {
            // The dialog refuses these itself; a hook that let one through is not searched.
            message_box(nullptr, bad, "VARNOLA", mb::kOk | mb::kIconStop);
            continue;
        }
        if (hooks.loading) hooks.loading(true);
        std::optional<BusyMap> map = build_busy_map(db, p, resources, proposed, stats);
        if (hooks.loading) hooks.loading(false);
        if (!map) return false;

        SlotSearch search(*map, p, proposed_duration(proposed));
        bool offered = false;
        while (std::optional<SlotOffer> o = search.next()) {
            offered = true;
            if (stats) ++stats->offers;
            int choice = hooks.offer ? hooks.offer(*o) : kOfferCancel;
            if (choice == kOfferToday) {
                search.later_today();
            } else if (choice == kOfferNextDay) {
                search.next_day();
            } else {
                if (hooks.offers_done) hooks.offers_done();
                if (choice != kOfferUse) return false;
                proposed.start_date = o->start_date;
                proposed.start_time = o->start_time;
                proposed.stop_date = o->stop_date;
                proposed.stop_time = o->stop_time;
                return true;
            }
        }
        if (hooks.offers_done) hooks.offers_done();
        // Someone who turned down offers is not told there was no slot, only asked whether to go
        // on.
        if (!offered)
            message_box(nullptr, kNoSlot, box_title("Information"), mb::kOk | mb::kIconInformation);
        if (message_box(nullptr, kRetry, kCaption, mb::kYesNo | mb::kIconQuestion) !=
            mb::kAnswerYes)
            return false;
        // The old last day is searched again, so a stretch that starts on it and runs beyond the
        // old range can now be found.
        p.from = p.to;
        p.to = date_plus_days(p.from, 7);
    }
}

}  // namespace varnola
