#pragma once
// AutoSchedule: the search of a date range for the first stretch of time in which all of a
// Schedule's Resources are free, within chosen weekdays and hours, on a grid of fixed-size
// slots. Offers are made one after another; the user takes one, asks for the next (later the
// same day or on the next day), or cancels.
//
// Busy map: one bit per slot over the whole range, slot 0 beginning at 00:00 of the from
// date; within a byte the first slot is bit 0x80. A set bit means busy.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "dates/cal_types.h"
#include "store/store_ops.h"
#include "store/task_record.h"

namespace varnola {

// String numbers of AutoSchedule's messages.
namespace autoschedule_text {
constexpr int kNoDays = 527;
constexpr int kTooSmall = 528;
constexpr int kBadGranularity = 529;
constexpr int kFutureOnly = 530;
constexpr int kNoSlot = 531;
constexpr int kLoading = 532;
constexpr int kNoMemory = 787;
constexpr int kRetry = 788;
constexpr int kCaption = 789;
constexpr int kGranularityTooBig = 2040;
}  // namespace autoschedule_text

// Granularity units.
constexpr uint16_t kUnitMinutes = 1;
constexpr uint16_t kUnitHours = 2;
constexpr uint16_t kUnitDays = 3;

// The working block of one AutoSchedule command.
struct AutoScheduleParams {
    CalDate from;  // first day searched
    CalDate to;    // last day searched, inclusive
    ClockTime hours_from{0, 0, 9, 0};
    ClockTime hours_to{0, 0, 17, 0};  // hour 24 minute 0 is the end of the day
    uint32_t days = 0xFF;             // bit 0 Sunday .. bit 6 Saturday
    uint16_t unit = kUnitMinutes;
    uint16_t amount = 30;
    bool custom = false;  // the dialog shows the custom granularity controls
};

// From the Schedule's start date to 7 days later, the given working hours, every day, 30 min.
AutoScheduleParams initial_params(const TaskRecord& proposed, ClockTime hours_from,
                                  ClockTime hours_to);

// Minutes per slot (0 for an unknown unit).
int64_t granularity_minutes(const AutoScheduleParams& p);

// The checks of the dialog's OK, in order: no day (527), the Schedule's start after the to
// date (530), the Schedule spanning more days than the range (528), a granularity that is 0,
// does not divide a day or is above one (529), a granularity not below the range's length
// (2040). Returns the string number of the last check that fails, 0 when all pass.
int validate_autoschedule(const AutoScheduleParams& p, const TaskRecord& proposed);

class BusyMap {
  public:
    // REQUIRES: g divides 1440 and days >= 1. Throws std::bad_alloc when it cannot be had.
    BusyMap(CalDate from, int64_t days, int64_t g);

    CalDate from() const { return from_; }
    int64_t days() const { return days_; }
    int64_t granularity() const { return g_; }
    int64_t slots_per_day() const { return spd_; }
    int64_t slot_count() const { return days_ * spd_; }
    const std::vector<uint8_t>& bytes() const { return bits_; }

    bool busy(int64_t slot) const { return bits_[size_t(slot >> 3)] & (0x80 >> (slot & 7)); }
    // Sets the slots first..last, both included (clipped to the map).
    void mark_busy(int64_t first, int64_t last);
    // Marks the moments [start, stop) given as minutes from 00:00 of the from date: the slots
    // from start / g to (stop - 1) / g. A span of no length marks nothing.
    void mark_span(int64_t start, int64_t stop);
    // Marks every day not in the days mask, and on the others the slots that begin before
    // hours from or end after hours to.
    void mark_outside_hours(const AutoScheduleParams& p);

  private:
    CalDate from_;
    int64_t days_, g_, spd_;
    std::vector<uint8_t> bits_;
};

// Marks the Schedules of one Resource that fall in the map's range, repeating ones by every
// occurrence. Copies of the Schedule being placed (same serial, or its group when that is
// not 0) are not busy against it. ToDos and Events occupy no time. Returns the scan's store
// result (101 when it ran to its end).
int mark_resource_busy(const CalendarDb& db, BusyMap& map, uint32_t resource,
                       const TaskRecord& placed);

struct SlotOffer {
    CalDate start_date;
    ClockTime start_time;
    CalDate stop_date;
    ClockTime stop_time;
    int64_t first_slot = 0;
    friend bool operator==(const SlotOffer&, const SlotOffer&) = default;
};

// The scan for free stretches of a map. needed = ceil(duration / g) slots, at least one.
class SlotSearch {
  public:
    SlotSearch(const BusyMap& map, const AutoScheduleParams& p, int64_t duration_minutes);
    int64_t needed() const { return needed_; }
    // The next offer, or nothing when the scan reached the end of the map or an offer would
    // stop after the to date (or on it after hours to).
    std::optional<SlotOffer> next();
    // "Find Next Slot Today": the next offer begins one slot later than the last one.
    void later_today();
    // "Find Next Slot Next Day": the next offer is searched from the first slot of the day
    // after the last offer's start.
    void next_day();

  private:
    const BusyMap& map_;
    int64_t duration_;
    int64_t needed_;
    int64_t hours_to_;  // minutes of the day
    CalDate to_;
    int64_t pos_ = 0;
    int64_t run_start_ = 0;
    int64_t count_ = 0;
};

// Choices in the Available Time window (its button ids).
constexpr int kOfferUse = 1;
constexpr int kOfferCancel = 2;
constexpr int kOfferToday = 361;
constexpr int kOfferNextDay = 368;

struct AutoScheduleHooks {
    // The AutoSchedule dialog over the parameters: false for Cancel. Required.
    std::function<bool(AutoScheduleParams&)> edit;
    // Shows an offer and waits for the choice (kOfferUse, kOfferToday, kOfferNextDay,
    // kOfferCancel). Required.
    std::function<int(const SlotOffer&)> offer;
    // The offers are over: the window goes. Optional.
    std::function<void()> offers_done;
    // The busy maps are being loaded (true) or are ready (false): the status line shows
    // string 532 and the hourglass meanwhile. Optional.
    std::function<void(bool)> loading;
};

struct AutoScheduleStats {
    int opens = 0;   // tasks set opens
    int offers = 0;  // offers shown
};

// The busy map of the parameters' range: the hours and days outside the constraints, then
// the Schedules of every Resource (read with one open of the tasks set for them all).
// Returns nothing when it could not be had: no memory (string 787 shown) or a store failure
// (its message shown).
std::optional<BusyMap> build_busy_map(const CalendarDb& db, const AutoScheduleParams& p,
                                      const std::vector<uint32_t>& resources,
                                      const TaskRecord& placed, AutoScheduleStats* stats = nullptr);

// The whole command from `initial` on. Returns true when the user took a stretch: the
// proposed record then carries its start and stop dates and times. Messages (531, 788 with
// caption 789, 787) go through the prompter.
bool auto_schedule(const CalendarDb& db, const std::vector<uint32_t>& resources,
                   TaskRecord& proposed, AutoScheduleParams initial, const AutoScheduleHooks& hooks,
                   AutoScheduleStats* stats = nullptr);

}  // namespace varnola
