#pragma once
// The month grid painter and its geometry: free functions over a QPainter, a rectangle and a
// snapshot, shared by the screen, printouts and pictures for other programs.

#include <QFont>
#include <QRect>
#include <cstdint>
#include <optional>
#include <string>

#include "dates/cal_types.h"
#include "views/calendar_state.h"
#include "views/month/month_data.h"

class QPainter;

namespace varnola {

// Style bits of a month grid.
namespace grid_style {
constexpr uint16_t kHighlight = 0x2;
constexpr uint16_t kSmall = 0x4;
constexpr uint16_t kQuarterMain = 0x8;
constexpr uint16_t kClickIsDouble = 0x10;
constexpr uint16_t kFullDayNames = 0x40;
constexpr uint16_t kMonthView = 0x80;
constexpr uint16_t kPage = 0x100;
constexpr uint16_t kMonthViewGrid = kHighlight | kFullDayNames | kMonthView;
}  // namespace grid_style

struct GridGeometry {
    QRect area;
    int caption = 0;  // C
    int header = 0;   // D
    int column = 0;   // w
    int row = 0;      // h
    int rest = 0;     // r
    int caption_top() const { return area.top() + rest - 1; }
    int header_top() const { return caption_top() + caption; }
    int grid_top() const { return header_top() + header; }
};

GridGeometry grid_geometry(const QRect& area, uint16_t style);

// Column 0..6 and row 0..4 of a day; the 30th and 31st of a month needing a sixth row go to
// the first row.
struct CellPlace {
    int column = 0;
    int row = 0;
};
CellPlace cell_place(int day, int first_weekday);
// The cell of a day, the Saturday column reaching to the area's right edge.
QRect day_cell(const GridGeometry& g, int day, int first_weekday);

// Weekday of day 1 of the month minus 1 (0 = Sunday).
int first_weekday_of(int month, int year);

// The day under a point of the area, or nothing for the caption, the weekday header, a
// leading empty cell, or a point outside the grid. A point in the last pixels right of the
// seventh column belongs to Saturday.
std::optional<CalDate> hit_test_day(const QRect& area, uint16_t style, int month, int year,
                                    QPoint point);

// "January '93", "January '2000": two digits between 1900 and 2000, else the full year.
std::string month_caption(int month, int year);

// The three fonts of a grid of this size: caption, weekday names, day numbers.
struct GridFonts {
    QFont caption;
    QFont weekday;
    QFont day_number;
};
GridFonts build_grid_fonts(const QRect& area, uint16_t style, const ViewLook& look);

// The Month view grid is hidden while a ninth of its width or height is smaller than
// "XXX" in its day-number font.
bool month_grid_fits(const QSize& size, const QFont& day_number_font);

// Everything a month grid painting reads.
struct MonthPicture {
    int month = 1;
    int year = 1993;
    uint16_t style = grid_style::kMonthViewGrid;
    bool highlight = true;
    CalDate today;
    CalDate selection_start;
    CalDate selection_end;
    uint8_t resource_filter = show::kAll;
    uint8_t non_working_days = 0x41;            // bit n = weekday n + 1 is not worked
    const DayMarks* marks = nullptr;            // small grids only
    const MonthViewData* activities = nullptr;  // the Month view grid only
    ViewLook look;
};

void paint_month_grid(QPainter& p, const QRect& area, const MonthPicture& picture);
void paint_month_grid(QPainter& p, const QRect& area, const MonthPicture& picture,
                      const GridFonts& fonts);

// Word-wrapping text drawer. Modes: 0 left, 2 right, anything else centred; bit 0x400
// measures without drawing.
namespace wrap_mode {
constexpr int kLeft = 0;
constexpr int kRight = 2;
constexpr int kCentre = 1;
constexpr int kMeasure = 0x400;
}  // namespace wrap_mode
struct WrapResult {
    int height = 0;  // line count × line height
    bool all_drawn = false;
};
WrapResult wrap_text(QPainter& p, const QFont& font, const QString& text, const QRect& rect,
                     int mode);

}  // namespace varnola
