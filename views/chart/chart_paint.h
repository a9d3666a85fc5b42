#pragma once
// The three painters of the Chart view: the Resource names, the time scale and the bars.
// Each draws a snapshot of the chart into any rectangle of any QPainter, so the chart's
// printout draws with the same code as the screen.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

#include "dates/cal_types.h"
#include "sched/chart_busy.h"
#include "views/chart/chart_model.h"

namespace varnola {

// Painter options.
constexpr int kChartGridLines = 1;     // grid lines between rows and at the labels
constexpr int kChartExistingRows = 4;  // only as many rows as there are Resources

struct ChartPicture {
    ChartModel model;
    std::vector<QString> names;                      // one per Resource row
    const std::vector<SpanBusyMap>* maps = nullptr;  // the Resource rows' maps
    const SpanBusyMap* free = nullptr;
    bool unknown = false;  // the maps could not be read: rows are hatched, not free
    int first_row = 0;
    int row_height = 20;
    int column_width = 1;
    CalDate selection_start, selection_end;
    ClockTime day_start;  // where the selection triangles point on their dates
    QFont scale_font, names_font;
    QColor scale_colour, names_colour;
    QColor busy{255, 0, 0}, free_colour{0, 255, 0}, background{255, 255, 255};
};

// Row height max(20, trunc(1.5 x the names font's text height)); scale height 1.5 x that.
int chart_row_height(const QFont& names_font);
inline int chart_scale_height(int row_height) { return row_height * 3 / 2; }
// 10 x the scale font's average character width, at least 1.
int chart_column_width(const QFont& scale_font);
// Columns between two labels: "23 Dec 92" never overlaps its neighbour.
int chart_label_interval(const QFont& scale_font, int column_width);
// The time label: "%d:%02d%c" on the 12-hour clock, 0 shown as 12.
QString chart_time_label(int hour, int minute);

// Each returns what it drew, for the driver and the tests: the names, the labels, the bars
// (row index: first-last pixel, "free" for the Free Time row).
QStringList paint_chart_names(QPainter& p, const QRect& r, const ChartPicture& c, bool for_screen,
                              int options);
QStringList paint_chart_scale(QPainter& p, const QRect& r, const ChartPicture& c, bool for_screen);
QStringList paint_chart_area(QPainter& p, const QRect& r, const ChartPicture& c, bool for_screen,
                             int options);

}  // namespace varnola
