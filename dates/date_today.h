#pragma once
// The program's today, kept current from the clock.

#include "platform/clock.h"
#include "dates/cal_types.h"

namespace varnola {

struct Today {
    CalDate date;
    int weekday = 0;  // 1 = Sunday .. 7 = Saturday
};

// Today as the clock's moment gives it.
Today today_from_moment(const LocalMoment& now);

// Compares today with the date of now; when they differ (midnight passed, also while the
// machine slept, or the clock was set to another day), stores the new date in today and
// returns true so the caller can move the selected date, redraw and reload the alarms.
// Meant to be called on every clock tick.
bool refresh_today(Today& today, const LocalMoment& now);

}  // namespace varnola
