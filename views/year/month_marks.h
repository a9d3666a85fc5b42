#pragma once
// The marks of several consecutive months from one scan per Resource: what the Quarter view's
// three grids and the Year view's twelve show. Each Resource's Activities are read once over
// the whole span, and every occurrence marks each day it touches in each of the months.

#include <cstdint>
#include <vector>

#include "views/activity_load.h"
#include "views/calendar_state.h"

namespace varnola {

// One scan: whose Activities, and whether they get the user's own bits or the others'.
struct MarksPass {
    uint32_t resource = 0;
    bool own = true;
};

// The months [first, first + count) as (month, year), the first given by its month and year.
struct MonthSpan {
    int month = 1;
    int year = 1993;
    int count = 1;
};

// DayMarks for each month of the span, in order. With `assigned`, the user's own pass also
// brings the Activities the user assigned to the selected Resources (with own bits), as the
// scan's second pass does. An occurrence whose start or stop is no valid date marks nothing.
// Opens the tasks set unless it is open; when it cannot be opened every month stays unmarked.
std::vector<DayMarks> collect_marks(const ViewState& state, MonthSpan span,
                                    const std::vector<MarksPass>& passes, bool assigned);

// The Quarter view's scans: the user with own bits and each other selected Resource with the
// others' bits; the assigned pass follows the user's type filter.
std::vector<MarksPass> quarter_passes(const ViewState& state);
bool quarter_assigned(const ViewState& state);

// The Year view's scans: every User and Resource of the calendar (the res set), the user
// first, all with the user's own bits.
std::vector<MarksPass> year_passes(const ViewState& state);

}  // namespace varnola
