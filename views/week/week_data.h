#pragma once
// What the Week view loads: the occurrences of Monday to Sunday of one week, as snapshots
// that keep the serial of their stored record.

#include <cstdint>
#include <string>
#include <vector>

#include "dates/cal_types.h"
#include "views/calendar_state.h"
#include "views/month/month_data.h"

namespace varnola {

// An occurrence of the week: the Month view's entry and the last day it covers.
struct WeekEntry : MonthEntry {
    CalDate stop_date;
};

struct WeekData {
    CalDate monday;
    std::vector<WeekEntry> entries;  // in the entry order
    int damaged = 0;                 // records that could not be read back
    // A load that could not read the set (lock timeout, damaged index or header): the store's
    // result and detail numbers, and whether it was the open that failed. 0 when it read.
    int error = 0, error_detail1 = 0, error_detail2 = 0;
    bool open_failed = false;
};

// Monday of the week that holds `day`; a Sunday belongs to the week of the Monday six days
// before it.
CalDate week_monday(CalDate day);

// Loads the user's (own show bits) and every other selected Resource's (other bits)
// occurrences that touch Monday to Sunday of the week starting `monday`. An occurrence met
// twice (the same group, and for a repeating Activity the same date) is kept once with the
// show bits of both. Every occurrence is kept; with_done false leaves out the Activities
// marked done. False (and no entries) when the tasks set cannot be opened; a scan that failed
// on the way returns false too, with what it read so far (error tells which).
bool load_week(const ViewState& state, CalDate monday, bool with_done, WeekData& out);

// What the user is told about a load: a failure's message box text ("" for none), and the
// status line's text for records that were skipped ("" for none).
std::string week_load_failure_text(const WeekData& data);
std::string week_load_skipped_text(const WeekData& data);

// Whether an entry is listed on a day: the day lies between its start and stop date.
bool entry_on_day(const WeekEntry& e, CalDate day);

}  // namespace varnola
