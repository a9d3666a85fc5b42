#pragma once
// The loaders every view shares: the scan context taken from the program-wide state, the
// order of listed entries, the day list popup's entries and the marks of small grids. They
// hold snapshots of occurrences, never live records: each entry keeps the serial of its
// stored record so that a change re-reads it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dates/cal_types.h"
#include "platform/store_files.h"
#include "store/activity_store.h"
#include "views/calendar_state.h"

namespace varnola {

class RecordStore;

// What the views scan the store with: the state's store, calendar, user and selected
// Resources, and the Assigned bit of the user's type filter.
ActivityContext activity_context(const ViewState& state);

// The order of listed entries: by date; on one date two entries of the same kind byte by
// priority (ToDos) or start time (Schedules); otherwise by kind byte. E has `type`,
// `priority` and `start_time`; da and db are the dates the entries are listed on.
int date_order(CalDate a, CalDate b);
uint32_t clock_order(ClockTime t);
template <class E>
bool entry_before(const E& a, const E& b, CalDate da, CalDate db) {
    if (int c = date_order(da, db)) return c < 0;
    if (a.type == b.type) {
        if ((a.type & 0x0F) == TaskRecord::kKindToDo) return a.priority < b.priority;
        if ((a.type & 0x0F) == TaskRecord::kKindSchedule)
            return clock_order(a.start_time) < clock_order(b.start_time);
        return false;
    }
    return a.type < b.type;
}

// Opens the tasks set for one load unless someone holds it open already, and closes it
// again when done. After an open ran out of lock timeout, the opens of the next lock
// timeout's span try once without waiting: one reload loads several windows (the Month
// view, its small grids, the lists), and each waiting out a held lock in turn would keep
// the program from answering for that many timeouts.
class TasksOpen {
  public:
    explicit TasksOpen(const ViewState& s);
    ~TasksOpen();
    TasksOpen(const TasksOpen&) = delete;
    TasksOpen& operator=(const TasksOpen&) = delete;
    bool ok() const { return ok_; }
    // The failed open's result and detail numbers (0 when open).
    int result() const { return result_; }
    int detail1() const { return detail1_; }
    int detail2() const { return detail2_; }

  private:
    RecordStore* store_;
    FileDef def_;
    bool ok_ = false;
    bool opened_ = false;
    int result_ = 0, detail1_ = 0, detail2_ = 0;
};

// The first and the real last day of a month: a range ending on 31 February or 31 April is
// no date, and the repeat expansion gives no occurrences for it.
CalDate first_of(int month, int year);
CalDate last_of(int month, int year);

// One entry of the day list popup.
struct DayBoxEntry {
    uint32_t serial = 0;
    ClockTime start_time;
    CalDate start_date;
    CalDate stop_date;
    ClockTime stop_time;
    uint8_t type = 0;  // kind byte with the display bits below
    uint16_t priority = 0;
    uint32_t resource = 0;
    uint32_t group = 0;
    std::string description;

    static constexpr uint8_t kStartsHereEndsLater = 0x80;
    static constexpr uint8_t kBeganEarlierEndsHere = 0x20;
    static constexpr uint8_t kInside = 0x40;
};

// The user's own Activities of one day, at most 100, in the entry order.
bool load_day_box(const ViewState& state, CalDate day, std::vector<DayBoxEntry>& out);
inline constexpr size_t kDayBoxMax = 100;

// The popup's text of an entry: "<TODO> d", "<EVENT> d", d alone for a day inside a longer
// Activity, or "start - stop d" with "...." for a side that lies on another day.
std::string day_box_text(const DayBoxEntry& e, const RegionalSettings& rs);

// DayMarks of a small grid: byte d holds the OR of the show bits of every occurrence that
// touches day d of the month; byte 0 stays 0.
using DayMarks = std::array<uint8_t, 32>;
DayMarks build_day_marks(const ViewState& state, int month, int year);

}  // namespace varnola
