#pragma once
// What the Week view loads: the occurrences of Monday to Sunday of one week, as snapshots
// that keep the serial of their stored record.

#include <cstdint>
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
};

// Monday of the week that holds `day`; a Sunday belongs to the week of the Monday six days
// before it.
CalDate week_monday(CalDate day);

// Loads the user's (own show bits) and every other selected Resource's (other bits)
// occurrences that touch Monday to Sunday of the week starting `monday`. An occurrence met
// twice (the same group, and for a repeating Activity the same date) is kept once with the
// show bits of both. Every occurrence is kept; with_done false leaves out the Activities
// marked done. False (and no entries) when the tasks set cannot be opened.
bool load_week(const ViewState& state, CalDate monday, bool with_done, WeekData& out);

// Whether an entry is listed on a day: the day lies between its start and stop date.
bool entry_on_day(const WeekEntry& e, CalDate day);

}  // namespace varnola
