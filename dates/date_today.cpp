/*
 * Turns a clock reading into a date with its weekday, and replaces the caller's stored day only
 * when the date differs.
 */
#include "dates/date_today.h"

#include "dates/caldate.h"

namespace varnola {

Today today_from_moment(const LocalMoment& now) {
    Today t;
    t.date = CalDate{uint8_t(now.day), uint8_t(now.month), int16_t(now.year)};
    // No weekday can be computed from an invalid date, so the clock's own is used then.
    t.weekday = is_valid_date(t.date) ? day_of_week(t.date) : now.weekday;
    return t;
}

bool refresh_today(Today& today, const LocalMoment& now) {
    const Today current = today_from_moment(now);
    if (current.date == today.date) return false;
    today = current;
    return true;
}

}  // namespace varnola
