#pragma once
// What the Month view loads: snapshots of occurrences, never live
// records. Each entry keeps the serial of its stored record so that a change re-reads it.

#include <cstdint>
#include <string>
#include <vector>

#include "dates/cal_types.h"
#include "store/activity_store.h"
#include "views/activity_load.h"
#include "views/calendar_state.h"

namespace varnola {

class RecordStore;

struct MonthEntry {
    uint8_t show_bits = 0;
    uint8_t type = 0;  // kind byte
    uint16_t priority = 0;
    std::string description;  // what the user may see (visible_description)
    CalDate date;             // start date of this occurrence
    ClockTime start_time;
    ClockTime stop_time;
    uint32_t group = 0;
    uint32_t resource = 0;
    uint32_t serial = 0;
    bool repeats = false;
};

// The Month view's snapshot of one month.
struct MonthViewData {
    static constexpr int kCapacityStep = 32;
    // Entries are held in a block grown by 32 entries of 124 bytes while it stays below
    // 64 KB, so at most 511 entries.
    static constexpr int kMaxEntries = 511;

    int month = 0;
    int year = 0;
    uint8_t type_mask = 23;
    // The screen's cap; a printout loads without one (0).
    int max_entries = kMaxEntries;
    std::vector<MonthEntry> entries;
    bool limit_reached = false;  // an occurrence was refused for want of room
    int damaged = 0;             // records that could not be read back
    // A load that could not read the set (lock timeout, damaged index or header): the store's
    // result and detail numbers, and whether it was the open that failed. 0 when it read.
    int error = 0, error_detail1 = 0, error_detail2 = 0;
    bool open_failed = false;
};

// What the user is told about a load: a failure's message box text ("" for none), and the
// status line's text for records that were skipped ("" for none).
std::string month_load_failure_text(const MonthViewData& data);
std::string month_load_skipped_text(const MonthViewData& data);
// The same texts for any view's load: the store's open or read message for `error` (0: ""),
// and the status line's text for `damaged` skipped records (0: "").
std::string view_load_failure_text(bool open_failed, int error, int detail1, int detail2);
std::string view_load_skipped_text(int damaged);

// The order of entries: by date; on one date two entries of the same kind byte by priority
// (ToDos) or start time (Schedules); otherwise by kind byte. Equal entries keep their order.
bool month_entry_before(const MonthEntry& a, const MonthEntry& b);
void sort_month_entries(std::vector<MonthEntry>& entries);

// Loads the Activities of the user (own bits) and of every other Resource of the selected
// Resources list (other bits) over day 1 to 31 of month/year. An occurrence met twice (the
// same group, and for a repeating Activity the same date) is listed once with the show bits
// of both scans. Opens the tasks set for the load unless it is open, and closes it again.
// Returns false (and no entries) when the set cannot be opened; a scan that failed on the
// way returns false too, with what it read so far (error tells which).
bool load_month(const ViewState& state, int month, int year, MonthViewData& out);

}  // namespace varnola
