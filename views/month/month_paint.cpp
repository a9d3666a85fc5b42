/*
 * Draws one month as a grid of seven columns and five rows on any QPainter, and finds the day
 * under a point. Painting and hit testing both derive their cells from grid_geometry, so they
 * agree only when given the same area and style. cell_place wraps days past the fifth row back to
 * the first, and hit_test_day undoes that. Painting goes frame, caption, weekday names, day cells,
 * grid lines, activities, with later layers covering earlier ones. wrap_text sets the caption,
 * names, day numbers and descriptions. Nothing is kept between calls.
 */
#include "views/month/month_paint.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cstdio>

#include "dates/caldate.h"
#include "dates/date_text.h"
#include "store/task_record.h"

namespace varnola {
namespace {

// Share of the area's height given to the weekday header. The bits are tested in order, so a style
// with both kPage and kMonthView counts as a page.
double header_factor(uint16_t style) {
    if (style & grid_style::kPage) return 0.136;
    if (style & grid_style::kMonthView) return 0.07;
    return 0.09;
}

// Share of a row's height for the day number. The Month view's is the smallest, which leaves the
// rest of the cell to the descriptions.
double day_number_factor(uint16_t style) {
    if (style & grid_style::kPage) return 0.9;
    if (style & grid_style::kMonthView) return 0.24;
    if (style & grid_style::kSmall) return 0.75;
    return 0.35;
}

// A grid's font heights are cell heights (the glyphs with their line's leading), as the
// grid's proportions were laid out for: the em is made smaller until the font's line fits.
// Taken as the em, two-digit day numbers of the small grids would no longer fit their cells.
QFont sized(QFont f, int pixels) {
    // A height of 0 from a tiny area becomes 1, because QFont takes only pixel sizes above zero.
    pixels = std::max(1, pixels);
    f.setPixelSize(pixels);
    const int line = QFontMetrics(f).height();
    // Scales by the ratio of wanted to actual height: for 20 pixels and a line of 24, 20 * 20 / 24
    // gives an em of 16.
    if (line > pixels) f.setPixelSize(std::max(1, pixels * pixels / line));
    return f;
}

QString q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

// The pixels left when the rows are divided by five become rest and push the caption down, so the
// grid's last line falls on the area's bottom pixel. With the Month view style, top 0 and height
// 480: caption 76, header 33, 371 left, rows of 74 and rest 1. grid_top is then 109, and 109 + 5 *
// 74 = 479.
GridGeometry grid_geometry(const QRect& area, uint16_t style) {
    GridGeometry g;
    g.area = area;
    const int H = area.height(), W = area.width();
    g.caption = int(H * 0.16);
    g.header = int(H * header_factor(style));
    g.column = W / 7;
    const int rows = std::max(0, H - g.caption - g.header);
    g.row = rows / 5;
    g.rest = rows % 5;
    return g;
}

// In a month beginning on Saturday (6), the 30th has index 35, so column 0 and row 5 % 5 = 0. That
// cell is free, because such a month leaves its leading cells empty.
CellPlace cell_place(int day, int first_weekday) {
    const int index = first_weekday + day - 1;
    return {index % 7, (index / 7) % 5};
}

// Neighbouring cells share their border pixels: a right or bottom edge lies on the next cell's
// left or top. Saturday also takes the remainder of W / 7: at a width of 500 from 0, columns are
// 71 wide and Saturday runs from 426 to 499.
QRect day_cell(const GridGeometry& g, int day, int first_weekday) {
    const CellPlace c = cell_place(day, first_weekday);
    const int left = g.area.left() + c.column * g.column;
    const int right = c.column == 6 ? g.area.left() + g.area.width() - 1 : left + g.column;
    const int top = g.grid_top() + c.row * g.row;
    return QRect(QPoint(left, top), QPoint(right, top + g.row));
}

int first_weekday_of(int month, int year) { return day_of_week(julian_day(1, month, year)) - 1; }

std::optional<CalDate> hit_test_day(const QRect& area, uint16_t style, int month, int year,
                                    QPoint point) {
    const GridGeometry g = grid_geometry(area, style);
    // An area too small for one pixel per cell has no days, and the divisions below must not meet
    // a zero.
    if (g.column <= 0 || g.row <= 0) return std::nullopt;
    const int x = point.x() - area.left();
    const int y = point.y() - area.top();
    // In these coordinates grid_top is caption + header + rest - 1, so this refuses the grid's top
    // line and the pixel row under it, and the row division never sees a negative number.
    if (y <= g.caption + g.header + g.rest) return std::nullopt;
    if (x < 0 || x >= area.width()) return std::nullopt;
    const int row = (point.y() - g.grid_top()) / g.row;
    // The grid's bottom line gives row 5 and belongs to no day.
    if (row < 0 || row >= 5) return std::nullopt;
    const int column = std::min(x / g.column, 6);
    const int cell = row * 7 + column;
    const int first = first_weekday_of(month, year);
    // Cells before day 1 may hold the wrapped days: with first = 6, cell 0 gives 0 - 6 + 36 = 30
    // and cell 1 gives 31, while cell 2 gives 32 and is refused. is_valid_date then drops a day
    // the month lacks, such as the 30th in February.
    const int day = cell < first ? cell - first + 36 : cell - first + 1;
    if (day < 1 || day > 31 || !is_valid_date(day, month, year)) return std::nullopt;
    return CalDate{uint8_t(day), uint8_t(month), int16_t(year)};
}

std::string month_caption(int month, int year) {
    char year_text[16];
    // Both ends are exclusive, so 1900 and 2000 are written in full; 1905 keeps its zero as 05.
    if (year > 1900 && year < 2000)
        std::snprintf(year_text, sizeof year_text, "%02d", year % 100);
    else
        std::snprintf(year_text, sizeof year_text, "%d", year);
    return std::string(month_name(month)) + " '" + year_text;
}

// The sizes follow the geometry, so the fonts must be rebuilt when the area or style changes. A
// Month view row of 74 gives a day number line of int(74 * 0.24) = 17 pixels.
GridFonts build_grid_fonts(const QRect& area, uint16_t style, const ViewLook& look) {
    const GridGeometry g = grid_geometry(area, style);
    GridFonts f;
    f.caption = sized(look.month_caption, g.caption * 2 / 3);
    f.weekday = sized(look.month_day_of_week, g.header * 4 / 7);
    f.day_number = sized(look.month_day_of_week, int(g.row * day_number_factor(style)));
    return f;
}

bool month_grid_fits(const QSize& size, const QFont& day_number_font) {
    const QFontMetrics fm(day_number_font);
    const QSize xxx(fm.horizontalAdvance("XXX"), fm.height());
    // The divisions drop fractions: if XXX is 30 pixels wide, a width of 270 fits and 269 does
    // not.
    return size.width() / 9 >= xxx.width() && size.height() / 9 >= xxx.height();
}

// Breaks the text into lines first, then draws as many whole lines as the rectangle holds in the
// painter's current pen. Callers can stack texts by adding the returned height to the top, as
// paint_activities does.
WrapResult wrap_text(QPainter& p, const QFont& font, const QString& text, const QRect& rect,
                     int mode) {
    WrapResult result;
    if (rect.width() <= 0 || rect.height() <= 0) return result;
    const QFontMetrics fm(font, p.device());
    const int line_height = fm.boundingRect(QStringLiteral("X")).height();
    // The rectangle must be taller than one line; an equal height already returns with height 0
    // and all_drawn false.
    if (unsigned(line_height) >= unsigned(rect.height())) return result;

    // Lines of words; a word beginning with a line feed starts a new line.
    QStringList lines;
    QString line;
    bool line_open = false;
    // split keeps empty words, so runs of blanks survive inside a line, and an empty text still
    // takes up one line.
    for (QString word : text.split(' ')) {
        const bool forced = word.startsWith('\n');
        if (forced) word.remove(0, 1);
        const QString joined = line_open ? line + ' ' + word : word;
        // A word wider than the rectangle is not broken: it gets a line of its own and is clipped
        // when drawn.
        if (line_open && (forced || fm.horizontalAdvance(joined) >= rect.width())) {
            // Blanks where a line breaks are dropped rather than making a line of their own:
            // a blank word that does not fit, and the padding before a line's first word (the
            // leading blanks of a right-aligned day number in a narrow cell).
            if (!forced && word.isEmpty()) continue;
            if (!forced && line.trimmed().isEmpty()) {
                line = word;
                continue;
            }
            lines << line;
            line = word;
        } else {
            line = joined;
        }
        line_open = true;
    }
    if (line_open) lines << line;

    const QFont saved_font = p.font();
    const bool draw = !(mode & wrap_mode::kMeasure);
    const int align_mode = mode & ~wrap_mode::kMeasure;
    const Qt::Alignment align = align_mode == wrap_mode::kLeft    ? Qt::AlignLeft
                                : align_mode == wrap_mode::kRight ? Qt::AlignRight
                                                                  : Qt::AlignHCenter;
    p.setFont(font);
    int y = rect.top();
    int drawn = 0;
    for (const QString& l : lines) {
        if (y + line_height > rect.top() + rect.height()) break;
        if (draw) {
            const QRect line_rect(rect.left(), y, rect.width(), line_height);
            p.save();
            // Intersecting narrows the caller's clip instead of replacing it, and the restore
            // brings it back.
            p.setClipRect(rect, Qt::IntersectClip);
            p.drawText(line_rect, int(align | Qt::AlignTop | Qt::TextSingleLine), l);
            p.restore();
        }
        y += line_height;
        ++drawn;
    }
    p.setFont(saved_font);
    result.height = drawn * line_height;
    result.all_drawn = drawn == lines.size();
    return result;
}

void paint_month_grid(QPainter& p, const QRect& area, const MonthPicture& m) {
    paint_month_grid(p, area, m, build_grid_fonts(area, m.style, m.look));
}

namespace {

// Walks days and entries together with one index, so the entries must be sorted by date: one that
// comes after its day has passed is skipped.
void paint_activities(QPainter& p, const GridGeometry& g, const MonthPicture& m,
                      const GridFonts& fonts) {
    const MonthViewData& data = *m.activities;
    if (data.entries.empty()) return;
    QFont plain = m.look.month_activities;
    QFont struck = plain;
    struck.setStrikeOut(true);
    const int number_height = QFontMetrics(fonts.day_number, p.device()).height();
    QFont dots("Helvetica");
    dots.setPixelSize(14);
    dots.setWeight(QFont::Medium);
    const int first = first_weekday_of(m.month, m.year);
    const int last = days_in_month(m.month, m.year);
    GridGeometry cells = g;
    cells.area.moveLeft(g.area.left() + 2);
    size_t i = 0;
    const auto& entries = data.entries;
    for (int day = 1; day <= last && i < entries.size(); ++day) {
        const QRect cell = day_cell(cells, day, first);
        QRect text = cell.adjusted(0, number_height, 0, 0);
        int shown = 0;
        const QFont* last_font = &plain;
        // Entries of earlier months (Activities running into this one) are on no day.
        for (; i < entries.size(); ++i) {
            const MonthEntry& e = entries[i];
            // An entry for a later day stays at index i for a coming round of the outer loop.
            if (e.date.year == m.year && e.date.month == m.month && e.date.day > day) break;
            if (e.date.year != m.year || e.date.month != m.month || e.date.day != day) continue;
            if (!(e.show_bits & m.resource_filter)) continue;
            last_font = (e.type & TaskRecord::kKindDone) ? &struck : &plain;
            const uint8_t kind = e.type & 0x0F;
            p.setPen(kind == TaskRecord::kKindEvent  ? m.look.event_colour
                     : kind == TaskRecord::kKindToDo ? m.look.todo_colour
                                                     : m.look.schedule_colour);
            const WrapResult r = wrap_text(p, *last_font, q(e.description), text, wrap_mode::kLeft);
            // When no line fitted, the height is 0 and the top stays put, but the entry still
            // counts as shown so that the dots can appear.
            text.setTop(text.top() + r.height);
            ++shown;
        }
        if (shown > 0 &&
            cell.bottom() - text.top() <= QFontMetrics(*last_font, p.device()).height()) {
            p.setFont(dots);
            p.setPen(QColor(0, 0, 255));
            const QFontMetrics fm(dots, p.device());
            const QRect r(cell.right() - 5 - fm.horizontalAdvance("..."),
                          cell.bottom() - fm.height(), fm.horizontalAdvance("..."), fm.height());
            p.drawText(r, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("..."));
        }
    }
}

}  // namespace

void paint_month_grid(QPainter& p, const QRect& area, const MonthPicture& m,
                      const GridFonts& fonts) {
    const GridGeometry g = grid_geometry(area, m.style);
    const int L = area.left(), W = area.width();
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QColor(128, 128, 128));
    // A one-pixel pen makes drawRect cover one pixel more than the rectangle's width and height,
    // hence the reduction.
    p.drawRect(area.adjusted(0, 0, -1, -1));

    // Caption with a grey shadow.
    const QString caption = q(month_caption(m.month, m.year));
    QRect cap(QPoint(L + g.rest + 1, g.caption_top()),
              QPoint(area.right(), g.caption_top() + g.caption));
    const WrapResult measured =
        wrap_text(p, fonts.caption, caption, cap, wrap_mode::kCentre | wrap_mode::kMeasure);
    cap.setTop(cap.top() + (cap.height() - measured.height) / 2);
    p.setPen(QColor(192, 192, 192));
    wrap_text(p, fonts.caption, caption, cap, wrap_mode::kCentre);
    // Moving only the top-left corner raises the text by two pixels but shifts centred text by
    // one. The coloured caption comes after the grey one so that it lies on top.
    cap.adjust(-2, -2, 0, 0);
    p.setPen(m.look.month_caption_colour);
    wrap_text(p, fonts.caption, caption, cap, wrap_mode::kCentre);

    // Weekday names.
    const QFontMetrics wfm(fonts.weekday, p.device());
    // The seven names switch together: if Wednesday is 60 pixels wide, columns under 90 get single
    // letters.
    const bool full = (m.style & grid_style::kFullDayNames) &&
                      1.5 * wfm.horizontalAdvance("Wednesday") <= g.column;
    static const char* const kLetters[] = {"S", "M", "T", "W", "T", "F", "S"};
    p.setPen(m.look.month_day_of_week_colour);
    const int header_free = std::max(0, g.header - wfm.height());
    for (int c = 0; c < 7; ++c) {
        const QString name = full ? q(std::string(day_name(c + 1))) : QString(kLetters[c]);
        const QRect band(L + c * g.column, g.header_top() + header_free / 2, g.column,
                         g.header - header_free / 2);
        wrap_text(p, fonts.weekday, name, band, wrap_mode::kCentre);
    }

    // Day cells.
    const int first = first_weekday_of(m.month, m.year);
    const int last = days_in_month(m.month, m.year);
    const bool keeps_marks =
        m.marks && (m.style & (grid_style::kSmall | grid_style::kQuarterMain | grid_style::kPage));
    for (int day = 1; day <= last; ++day) {
        const QRect cell = day_cell(g, day, first);
        // Spares the cell's left and top lines but covers the right and bottom ones shared with
        // its neighbours, so the grid lines have to be drawn after the cells.
        const QRect inner = cell.adjusted(1, 1, 0, 0);
        const CalDate date{uint8_t(day), uint8_t(m.month), int16_t(m.year)};
        const int weekday = (first + day - 1) % 7;
        // Only the marks the filter lets through are drawn: a day with the user's Schedule and
        // a Resource's ToDo shows no Schedule fill while "Self" is off.
        const uint8_t marks = keeps_marks ? uint8_t((*m.marks)[day] & m.resource_filter) : 0;
        const bool marks_pass = marks != 0;
        // A Schedule mark takes the fill before today does, so today's colour shows only on a day
        // without one.
        if (marks_pass && (marks & (show::kOwnSchedule | show::kOtherSchedule)))
            p.fillRect(inner, m.look.schedule_colour);
        else if (m.highlight && date == m.today)
            p.fillRect(inner, QColor(0, 255, 255));
        if (marks_pass && (marks & (show::kOwnToDo | show::kOtherToDo))) {
            const int leg = g.row / 3;
            const QPoint corner(cell.left() + 2, cell.bottom() - 1);
            p.setPen(Qt::NoPen);
            p.setBrush(m.look.todo_colour);
            p.drawPolygon(QPolygon({corner, corner - QPoint(0, leg), corner + QPoint(leg, 0)}));
        }
        if (marks_pass && (marks & (show::kOwnEvent | show::kOtherEvent))) {
            const int s = std::min(g.row, g.column) / 3;
            p.setPen(Qt::NoPen);
            p.setBrush(m.look.event_colour);
            p.drawEllipse(QRect(QPoint(cell.left() + 3, cell.top() + 3),
                                QPoint(cell.left() + 2 + s, cell.top() + 2 + s)));
        }
        p.setBrush(Qt::NoBrush);
        // The start is tested first: when both ends of the selection fall on one date, the frame
        // is green.
        p.setPen(m.highlight && date == m.selection_start ? QColor(0, 255, 0)
                 : m.highlight && date == m.selection_end ? QColor(255, 0, 0)
                                                          : m.look.month_background);
        p.drawRect(inner.adjusted(0, 0, -1, -1));
        // weekday is 0 for Sunday, so the default mask 0x41 greys Sunday (bit 0) and Saturday (bit
        // 6).
        p.setPen((m.non_working_days >> weekday) & 1 ? QColor(128, 128, 128)
                                                     : m.look.month_day_of_week_colour);
        wrap_text(p, fonts.day_number, QString::asprintf("%3d ", day), cell.adjusted(0, 0, -2, 0),
                  wrap_mode::kRight);
    }

    // Grid lines.
    p.setPen(m.look.month_grid);
    p.drawLine(L, g.header_top(), L + W, g.header_top());
    for (int i = 0; i < 7; ++i)
        p.drawLine(L + i * g.column, g.header_top(), L + i * g.column, g.grid_top() + 5 * g.row);
    for (int j = 0; j < 6; ++j)
        p.drawLine(L, g.grid_top() + j * g.row, L + W, g.grid_top() + j * g.row);

    if ((m.style & grid_style::kMonthView) && m.activities) paint_activities(p, g, m, fonts);
    p.restore();
}

}  // namespace varnola
