#pragma once
// The Chart view's position on the time axis: where it starts, how many minutes a column
// holds, how many columns there are, what span the busy maps cover, and the moves, zooms and
// Snap mode over them. Moments are minute numbers (dates/clock_time.h) held in 64 bits, so
// that a year-long step times a wide window cannot overflow.

#include <array>
#include <cstdint>

#include "dates/cal_types.h"

namespace varnola {

// The zoom ladder, minutes per column: 5 minutes to 365 days.
constexpr std::array<int64_t, 16> kZoomSteps = {
    5, 15, 30, 60, 120, 180, 360, 720, 1440, 10080, 20160, 43200, 86400, 129600, 262080, 525600};

// The first zoom step not smaller than `minutes`; the largest when every one is smaller.
int64_t zoom_step_not_smaller(int64_t minutes);
// The index of a zoom step in the ladder (-1 when it is none).
int zoom_index(int64_t step);

// Snap mode's hour columns over the working day: the whole hours from `from` to `to`,
// a part hour rounded up, at least one (working hours that end where they begin, or
// before, still show one column).
int snap_columns(ClockTime from, ClockTime to);

// Navigation commands of the view container.
constexpr int kChartPrevPage = 1588;
constexpr int kChartPrevColumn = 1589;
constexpr int kChartNextColumn = 1590;
constexpr int kChartNextPage = 1591;

struct ChartModel {
    int64_t start = 0;  // minute number at the left edge
    int64_t step = 60;  // minutes per column, one of kZoomSteps
    int columns = 1;    // at least 1
    bool snap = false;
    int64_t loaded_start = 0, loaded_end = 0;  // the busy maps' span
    int64_t granularity = 1;
    bool loaded = false;

    int64_t span() const { return int64_t(columns) * step; }
    // The right edge: always start + columns x step, so the drawing and the loaded span agree.
    int64_t end() const { return start + span(); }

    // Positions the chart on the selection: its start date at the working day's start, its
    // end date at the working day's end; Snap when both dates are the same day. `columns_fit`
    // is the number of columns the area holds outside Snap mode (taken as at least 1).
    void enter(CalDate first, CalDate last, ClockTime work_from, ClockTime work_to,
               int columns_fit);
    // Go to a date: the same working-day span on that date, keeping the step outside Snap.
    void go_to(CalDate day, ClockTime work_from, ClockTime work_to, int columns_fit);
    // Snap on: the start date's working day in hour columns. Off: `columns_fit` columns of
    // the present step.
    void set_snap(bool on, ClockTime work_from, ClockTime work_to, int columns_fit);
    // A new number of columns outside Snap mode (the area was resized); start and step stay.
    void set_columns(int n);

    // 1588..1591. Returns false (and changes nothing) for another command or when the move
    // would pass the dates the date routines accept.
    bool move(int command);
    // Zoom In and Zoom Out (never in Snap mode): false when already at the end of the ladder
    // or the new span would leave the dates that exist. The chart stays centred.
    bool zoom_in();
    bool zoom_out();
    bool can_zoom_in() const { return !snap && step > kZoomSteps.front(); }
    bool can_zoom_out() const { return !snap && step < kZoomSteps.back(); }

    // The chart needs its maps loaded again for the present position.
    bool needs_load() const { return !loaded || start < loaded_start || end() > loaded_end; }
    // Sets the loaded span (five steps before, four screens after) and its granularity, kept
    // within the dates that exist.
    void plan_load();

    // The x of a moment in an area `width` pixels wide.
    int64_t x_of(int64_t minute, int width) const;
    // The moment under pixel column x: whole columns of `column_width`, then the minutes
    // within the column.
    int64_t minute_at(int x, int column_width) const;
};

// The valid minute numbers: from 1 January of year -32767 to 31 December 32767.
int64_t first_chart_minute();
int64_t last_chart_minute();

}  // namespace varnola
