#pragma once
// The calendar print layouts: free functions drawing page after page into a PrintTarget.

#include <QColor>
#include <QDateTime>
#include <functional>
#include <string>

#include "print/print_settings.h"
#include "print/print_target.h"
#include "views/calendar_state.h"

namespace varnola {

// What every layout reads besides the settings.
struct PrintContext {
    const ViewState* state = nullptr;  // store, user, look and regional settings
    std::string user_name;             // printed in the headers
    // The clock of the time stamp, asked on every page (a job may run past midnight).
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
};

struct LayoutResult {
    bool completed = false;  // false: cancelled or the output failed
    std::string warning;     // a message for the user, printed pages notwithstanding
};

// A text colour readable in grey: one whose grey (0.299 R + 0.587 G + 0.114 B) is above 128
// is darkened to 128, its hue kept.
QColor print_text_colour(const QColor& c);

// The shape that starts each printed entry, so kinds read without colour: ■ Schedule,
// ● To-Do, ◆ Event.
QString kind_shape(uint8_t kind);

// Whether the type's layout can print yet.
bool print_type_available(PrintType t);

// Runs the layout of the settings' type into `target`.
LayoutResult run_print_layout(PrintTarget& target, const PrintSettings& s, const PrintContext& c);

// One page per week from the Monday on or before the start date: the header (with the small
// calendars of the week's month and the next when asked) and the Week view's page of the
// user's own Activities.
LayoutResult print_week_layout(PrintTarget& target, const PrintSettings& s, const PrintContext& c);

// One page per year: the header, the twelve small month calendars with the marks of the
// user's own Activities and the legend.
LayoutResult print_year_layout(PrintTarget& target, const PrintSettings& s, const PrintContext& c);

// The pocket planner: the user's ToDos and Schedules day by day in the side panels, small
// month calendars in the middle one.
LayoutResult print_trifold_layout(PrintTarget& target, const PrintSettings& s,
                                  const PrintContext& c);

// The usage chart of the selected Resources over the print range, drawn with the Chart
// view's painters from a snapshot of its own.
LayoutResult print_chart_layout(PrintTarget& target, const PrintSettings& s, const PrintContext& c);

// Where the chart printout lies on the time axis: from the start date's start time, in
// columns of a zoom step, to at least the stop date's stop time. Cells: the hours between the
// times on one day, else rows_width / (20 average characters); at least one.
struct ChartPrintPlan {
    int64_t start = 0;  // minute numbers
    int64_t end = 0;
    int64_t step = 60;
    int columns = 1;
};
ChartPrintPlan chart_print_plan(const PrintSettings& s, int rows_width, int average_char_width);

// One column per selected Resource (the user's when the list is empty), k at a time.
LayoutResult print_resource_layout(PrintTarget& target, const PrintSettings& s,
                                   const PrintContext& c);

// One page per month from the start month to the stop month; the user's own Activities of
// the selected kinds in their day cells.
LayoutResult print_month_layout(PrintTarget& target, const PrintSettings& s, const PrintContext& c);

}  // namespace varnola
