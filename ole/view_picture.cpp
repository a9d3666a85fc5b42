/*
 * Draws a calendar view into a rectangle with whatever QPainter it is given, and wraps the result
 * as SVG or PNG bytes. paint_view_picture picks the painter for the view number; Month, Quarter
 * and Year fill a MonthPicture from the state and draw month grids, while Day and Week pass the
 * work to the list and week code. The state is only read. A view that can't be drawn travels
 * outwards as false and reaches the caller as an empty vector.
 */
#include "ole/view_picture.h"

#include <QBuffer>
#include <QImage>
#include <QSvgGenerator>
#include <algorithm>
#include <map>

#include "dates/caldate.h"
#include "views/activity_list.h"
#include "views/activity_load.h"
#include "views/month/month_data.h"
#include "views/month/month_paint.h"
#include "views/week/week_paint.h"
#include "views/year/month_marks.h"

namespace varnola {
namespace {

// Copies what the month grids have in common and leaves `marks` and `activities` for the caller to
// set. The look is a copy too, so fonts can be changed for one picture without touching the state.
MonthPicture picture_of(const ViewState& s, int month, int year, uint16_t style) {
    MonthPicture m;
    m.month = month;
    m.year = year;
    m.style = style;
    m.highlight = style & grid_style::kHighlight;
    m.today = s.today;
    m.selection_start = s.selection_start;
    m.selection_end = s.selection_end;
    m.resource_filter = s.resource_filter;
    m.non_working_days = s.config.working_week;
    m.look = s.look;
    return m;
}

// The month `delta` months from the current date's, wrapping over the year's ends.
void month_from(const ViewState& s, int delta, int& month, int& year) {
    // Counts months from year 0 so that the division handles a change of year: January 1993 with a
    // delta of -1 is 23915, giving year 1992 and month 12.
    const int index = s.current.year * 12 + (s.current.month - 1) + delta;
    year = index / 12;
    month = index % 12 + 1;
}

// A small grid with the marks its view gives that month.
void paint_marked_grid(QPainter& p, const QRect& r, const ViewState& s, int month, int year,
                       uint16_t style, const DayMarks& marks) {
    MonthPicture m = picture_of(s, month, year, style);
    // Keeps just the address, so the marks must live until the grid is painted; the callers hold
    // them in a local vector.
    m.marks = &marks;
    // A year page's grids share fonts sized as small grids, so their day numbers fit.
    const uint16_t font_style = (style & grid_style::kPage) ? 0 : style;
    paint_month_grid(p, r, m, build_grid_fonts(r, font_style, m.look));
}

void paint_month(QPainter& p, const QRect& area, const ViewState& s) {
    // The page style: full day names and the Activities in the cells, fonts sized to it.
    const uint16_t style = grid_style::kFullDayNames | grid_style::kMonthView;
    // The picture points at this object, so it has to stay in scope until paint_month_grid has
    // run.
    MonthViewData data;
    load_month(s, s.current.month, s.current.year, data);
    MonthPicture m = picture_of(s, s.current.month, s.current.year, style);
    m.activities = &data;
    m.look.month_caption.setFamily(QStringLiteral("HELVETICA"));
    m.look.month_day_of_week.setFamily(QStringLiteral("HELVETICA"));
    m.look.month_activities.setFamily(QStringLiteral("HELVETICA"));
    // Sized to the picture, not to a screen: about five lines fit in a day's cell.
    m.look.month_activities.setPixelSize(std::max(1, area.height() / 40));
    paint_month_grid(p, area, m);
}

void paint_quarter(QPainter& p, const QRect& area, const ViewState& s) {
    // The Quarter view's marks: one pass per Resource over the three months.
    int first_month, first_year;
    month_from(s, -1, first_month, first_year);
    // The span starts one month before the current one, so index 0 is the month before, 1 the
    // current month and 2 the month after. The grids below depend on that order.
    const std::vector<DayMarks> marks = collect_marks(s, MonthSpan{first_month, first_year, 3},
                                                      quarter_passes(s), quarter_assigned(s));
    const int left_w = area.width() * 40 / 100;
    const int half_h = area.height() / 2;
    int month, year;
    // The side grids are small grids, as in the view: a grid of style 0 draws no marks.
    month_from(s, -1, month, year);
    paint_marked_grid(p, QRect(area.left(), area.top(), left_w, half_h), s, month, year,
                      grid_style::kSmall, marks[0]);
    month_from(s, 1, month, year);
    // The lower grid takes what the upper one leaves, so an odd height loses no row: 801 is split
    // into 400 and 401.
    paint_marked_grid(p, QRect(area.left(), area.top() + half_h, left_w, area.height() - half_h), s,
                      month, year, grid_style::kSmall, marks[2]);
    paint_marked_grid(p,
                      QRect(area.left() + left_w, area.top(), area.width() - left_w, area.height()),
                      s, s.current.month, s.current.year,
                      grid_style::kQuarterMain | grid_style::kHighlight, marks[1]);
}

void paint_day(QPainter& p, const QRect& area, const ViewState& s) {
    ListRequest req;
    req.resource = s.user;
    req.from = s.selection_start;
    req.to = s.selection_end;
    req.type_filter = s.config.type_filter;
    set_request_sides(req, s.resource_filter);
    // One request serves both steps: load_list fills `load` first, and list_rows then makes the
    // rows from it, so the two must be given the same `req`.
    ListLoad load;
    load_list(s, req, load);
    paint_list_picture(p, area, load, list_rows(load, req), kDefaultColumns, s.regional);
}

void paint_year(QPainter& p, const QRect& area, const ViewState& s) {
    // The Year view's marks: every occurrence touching the year, of everyone, as the user's.
    const std::vector<DayMarks> marks =
        collect_marks(s, MonthSpan{1, s.current.year, 12}, year_passes(s), false);
    // Whole-number division gives all months the same size. Up to 3 units at the right and 2 at
    // the bottom stay unpainted when the area doesn't divide evenly.
    const int w = area.width() / 4, h = area.height() / 3;
    for (int m = 1; m <= 12; ++m) {
        // Months run along the rows: December is index 11, so column 3 and row 2, the bottom right
        // corner.
        const int col = (m - 1) % 4, row = (m - 1) / 4;
        paint_marked_grid(p, QRect(area.left() + col * w, area.top() + row * h, w, h), s, m,
                          s.current.year, grid_style::kPage, marks[size_t(m - 1)]);
    }
}

}  // namespace

// The current date is checked before anything is drawn, since the painters compute months and load
// data from it. Chart and unknown numbers match no case and return false with nothing painted.
bool paint_view_picture(QPainter& p, const QRect& area, const ViewState& state, int view) {
    if (!is_valid_date(state.current)) return false;
    switch (view) {
        case int(ViewMode::Month):
            paint_month(p, area, state);
            return true;
        case int(ViewMode::Quarter):
            paint_quarter(p, area, state);
            return true;
        case int(ViewMode::Year):
            paint_year(p, area, state);
            return true;
        case int(ViewMode::Day):
            paint_day(p, area, state);
            return true;
        case int(ViewMode::Week):
            render_week_picture(p, area, state);
            return true;
    }
    return false;
}

namespace {

std::vector<uint8_t> svg_of(QSize extent,
                            const std::function<bool(QPainter&, const QRect&)>& paint) {
    // One unit of margin on each side; the view itself is painted from (1, 1) at its own extent,
    // so lines on its edge stay inside the box.
    const QSize framed = extent + QSize(2, 2);
    QByteArray svg;
    {
        // The inner scope is needed because the generator completes its output when painting ends.
        // Leaving it destroys the painter, then the generator, then the buffer, and only after
        // that is `svg` read.
        QBuffer buffer(&svg);
        buffer.open(QIODevice::WriteOnly);
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        // One unit is 0.01 mm: 2542 units make 25.42 mm.
        generator.setSize(framed);
        // With 2540 units to an inch of 25.4 mm, one unit is 0.01 mm. The width and height in
        // millimetres follow from this number, while the view box doesn't.
        generator.setResolution(2540);
        generator.setViewBox(QRect(QPoint(0, 0), framed));
        generator.setTitle(QStringLiteral("VarnolaCalendar"));
        QPainter p(&generator);
        p.fillRect(QRect(QPoint(0, 0), framed), Qt::white);
        // A refused view returns an empty vector here and drops the background already drawn.
        if (!paint(p, QRect(QPoint(1, 1), extent))) return {};
    }
    return {svg.begin(), svg.end()};
}

}  // namespace

std::vector<uint8_t> view_picture_svg(const ViewState& state, int view, QSize extent) {
    return svg_of(
        extent, [&](QPainter& p, const QRect& r) { return paint_view_picture(p, r, state, view); });
}

std::vector<uint8_t> blank_picture_svg(QSize extent) {
    // Paints nothing but reports success, so the result is a complete SVG with a white background
    // and not the empty vector that means failure.
    return svg_of(extent, [](QPainter&, const QRect&) { return true; });
}

// The size here is in pixels, and the view fills it to the edge without the SVG's margin.
std::vector<uint8_t> view_picture_png(const ViewState& state, int view, QSize pixels) {
    QImage image(pixels, QImage::Format_RGB32);
    // A new QImage has undefined contents, so it is filled before painting.
    image.fill(Qt::white);
    {
        QPainter p(&image);
        if (!paint_view_picture(p, QRect(QPoint(0, 0), pixels), state, view)) return {};
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file extension from which Qt could tell it.
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

}  // namespace varnola
