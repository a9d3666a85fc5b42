/*
 * Does the arithmetic of the chart's time axis: placing, moving and zooming the visible span, and
 * converting between minutes and pixels. Changes of position work on start, step and columns, and
 * clear loaded where the busy maps no longer serve. The caller then checks needs_load() and uses
 * plan_load() to choose the span and granularity for the new maps.
 */
#include "views/chart/chart_model.h"

#include <algorithm>

#include "dates/caldate.h"
#include "dates/clock_time.h"
#include "sched/chart_busy.h"

namespace varnola {
namespace {

constexpr int64_t kDay = 1440;

int64_t moment(CalDate d, ClockTime t) { return minute_number(d.year, d, t); }
int64_t minutes_of_day(ClockTime t) { return int64_t(t.hour) * 60 + t.minute; }

bool in_range(int64_t m) { return m >= first_chart_minute() && m <= last_chart_minute(); }

}  // namespace

int64_t first_chart_minute() { return moment(CalDate{1, 1, -32767}, ClockTime{}); }
int64_t last_chart_minute() { return moment(CalDate{31, 12, 32767}, ClockTime{0, 59, 23, 0}); }

int64_t zoom_step_not_smaller(int64_t minutes) {
    for (int64_t s : kZoomSteps)
        if (s >= minutes) return s;
    return kZoomSteps.back();
}

int zoom_index(int64_t step) {
    for (size_t i = 0; i < kZoomSteps.size(); ++i)
        if (kZoomSteps[i] == step) return int(i);
    return -1;
}

int snap_columns(ClockTime from, ClockTime to) {
    const int64_t m = minutes_of_day(to) - minutes_of_day(from);
    // Adding 59 rounds a part hour up: 8:00 to 16:30 is 510 minutes, and 569 / 60 gives 9 columns.
    return int(std::max<int64_t>(1, (m + 59) / 60));
}

void ChartModel::enter(CalDate first, CalDate last, ClockTime work_from, ClockTime work_to,
                       int columns_fit) {
    snap = first == last;
    if (snap) {
        set_snap(true, work_from, work_to, columns_fit);
        start = moment(first, work_from);
        loaded = false;
        return;
    }
    columns = std::max(1, columns_fit);
    const int64_t a = moment(first, work_from), b = moment(last, work_to);
    // Working hours that end before they begin can put b ahead of a on the axis; taking the
    // smaller keeps the span from going negative.
    start = std::min(a, b);
    // Picks the finest ladder step that fits the selection: 6300 minutes over 10 columns is 630
    // each, so the step becomes 720.
    step = zoom_step_not_smaller(std::max<int64_t>(1, (std::max(a, b) - start) / columns));
    loaded = false;
}

void ChartModel::go_to(CalDate day, ClockTime work_from, ClockTime work_to, int columns_fit) {
    if (!is_valid_date(day)) return;
    if (snap) {
        start = moment(day, work_from);
        columns = snap_columns(work_from, work_to);
    } else {
        start = moment(day, work_from);
        columns = std::max(1, columns_fit);
    }
    loaded = false;
}

void ChartModel::set_snap(bool on, ClockTime work_from, ClockTime work_to, int columns_fit) {
    snap = on;
    if (on) {
        CalDate d;
        ClockTime t;
        // Start moves to the working day's beginning on the date it already shows; if the minute
        // gives no date, start is left alone.
        if (moment_of_minute(start, d, t)) start = moment(d, work_from);
        step = 60;
        columns = snap_columns(work_from, work_to);
    } else {
        columns = std::max(1, columns_fit);
    }
    loaded = false;
}

void ChartModel::set_columns(int n) {
    if (snap) return;
    columns = std::max(1, n);
}

bool ChartModel::move(int command) {
    int64_t d = 0;
    switch (command) {
        case kChartPrevColumn:
            d = snap ? -kDay : -step;
            break;
        case kChartNextColumn:
            d = snap ? kDay : step;
            break;
        case kChartPrevPage:
            d = snap ? -7 * kDay : -span();
            break;
        case kChartNextPage:
            d = snap ? 7 * kDay : span();
            break;
        default:
            return false;
    }
    // Both edges are tested before start changes, so a refused move leaves the chart as it was.
    if (!in_range(start + d) || !in_range(start + d + span())) return false;
    start += d;
    return true;
}

bool ChartModel::zoom_in() {
    if (!can_zoom_in()) return false;
    const int i = zoom_index(step);
    // A step that isn't on the ladder gives a value no smaller than itself, and the next line then
    // refuses the zoom.
    const int64_t next = i > 0 ? kZoomSteps[size_t(i - 1)] : zoom_step_not_smaller(step);
    if (next >= step) return false;
    const int64_t old_span = span();
    // Half the lost span goes to each side: 10 columns from 60 to 30 minutes shrink 600 to 300, so
    // start moves 150 later.
    start += (old_span - int64_t(columns) * next) / 2;
    step = next;
    // Finer steps need finer maps unless the maps are at single minutes already.
    if (granularity > 1) loaded = false;
    return true;
}

bool ChartModel::zoom_out() {
    if (!can_zoom_out()) return false;
    const int i = zoom_index(step);
    // Index i + 1 exists because can_zoom_out() has ruled out the last step.
    const int64_t next = i >= 0 ? kZoomSteps[size_t(i + 1)] : zoom_step_not_smaller(step);
    const int64_t new_span = int64_t(columns) * next;
    const int64_t new_start = start - (new_span - span()) / 2;
    if (!in_range(new_start) || !in_range(new_start + new_span)) return false;
    start = new_start;
    step = next;
    loaded = false;
    return true;
}

void ChartModel::plan_load() {
    // The margins let small moves reuse the loaded maps. The granularity is derived from the
    // clamped span, so it must be computed last.
    loaded_start = std::max(first_chart_minute(), start - 5 * step);
    loaded_end = std::min(last_chart_minute(), end() + 4 * span());
    granularity = chart_granularity(loaded_end - loaded_start);
}

int64_t ChartModel::x_of(int64_t minute, int width) const {
    // Multiplies before dividing to keep the fraction of a column; the result may lie outside 0 to
    // width, and callers clamp or test it.
    return (minute - start) * width / std::max<int64_t>(1, span());
}

int64_t ChartModel::minute_at(int x, int column_width) const {
    const int w = std::max(1, column_width);
    const int column = x / w;
    // With columns 50 pixels wide and a step of 60, x = 125 is column 2 plus 25 pixels: 120 + 30
    // minutes after start.
    return start + int64_t(x % w) * step / w + int64_t(column) * step;
}

}  // namespace varnola
