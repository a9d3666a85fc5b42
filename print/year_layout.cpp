/*
 * Prints one page for each calendar year of the range, whose days and months are not looked at. A
 * page has a header, a legend at the foot and, in the space between, twelve small months in a
 * grid, with days marked by the legend's shapes. Heights are shares of the page body, worked out
 * in that order, because the months get what header and legend leave. A refused end_page() ends
 * the job with completed still false.
 */
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "dates/caldate.h"
#include "print/layout_common.h"
#include "print/print_layouts.h"
#include "store/task_record.h"

namespace varnola {

LayoutResult print_year_layout(PrintTarget& target, const PrintSettings& s, const PrintContext& c) {
    LayoutResult result;
    const ViewState& state = *c.state;
    const ViewState own = own_print_state(state);
    int first_year = s.start.year, last_year = s.stop.year;
    if (last_year < first_year) std::swap(first_year, last_year);
    const QRect page = target.page_rect();
    const bool landscape = page.height() < page.width();
    const int columns = landscape ? 4 : 3, rows = landscape ? 3 : 4;
    const long long years = (long long)last_year - first_year + 1;
    MeterSteps meter(target, years * 12);

    for (int year = first_year; year <= last_year; ++year) {
        target.bookmark(QString::number(year));
        QPainter& p = target.painter();
        const QRect body = begin_page_body(p, page, s.format_flags, c.clock(), state.regional);
        const int H = body.height(), W = body.width();

        // Header: the year and, under it, which Activities of whom.
        const int header = int(H * 0.15);
        p.setPen(Qt::black);
        p.setFont(print_font(int(header * 0.35), QFont::Bold));
        p.drawText(QRect(body.left(), body.top(), W, header / 3), Qt::AlignCenter,
                   QString::number(year));
        if (s.format_flags & print_flag::kResourceName) {
            p.setFont(print_font(int(header * 0.2), QFont::Normal));
            p.drawText(QRect(body.left(), body.top() + 2 * header / 3, W, header - 2 * header / 3),
                       Qt::AlignCenter,
                       name_and_kinds(c.user_name, s.activity_kinds, true, " for "));
        }
        p.drawLine(body.left(), body.top() + header, body.right(), body.top() + header);

        // Legend: the three shapes the months are marked with.
        const int legend = int(H * 0.07);
        const int legend_top = body.bottom() + 1 - legend;
        const int text_height = int(legend * 0.3);
        const int symbol = 2 * text_height;
        const QFont legend_font = print_font(text_height, 300);
        // Measured for the printing device, so that the widths fit the units the text is drawn in.
        const QFontMetrics lm(legend_font, p.device());
        p.setFont(legend_font);
        struct Item {
            uint8_t kind;
            const char* word;
        };
        const Item items[] = {{TaskRecord::kKindSchedule, "Schedule"},
                              {TaskRecord::kKindToDo, "To-Do"},
                              {TaskRecord::kKindEvent, "Event"}};
        for (int i = 0; i < 3; ++i) {
            const QString text = QStringLiteral("  %1").arg(QString::fromLatin1(items[i].word));
            const int width = symbol + lm.horizontalAdvance(text);
            // The centres lie at one, three and five sixths of the width: 400, 1200 and 2000 of
            // 2400.
            const int centre = body.left() + W * (2 * i + 1) / 6;
            const int x = centre - width / 2;
            const int y = legend_top + (legend - symbol) / 2;
            draw_mark_shape(p, items[i].kind, QRect(x, y, symbol, symbol), false);
            p.drawText(QRect(x + symbol, legend_top, width - symbol + 2, legend),
                       Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        p.drawLine(body.left(), body.bottom(), body.right(), body.bottom());

        // The months, row by row, and the lines around and between them.
        const int months_top = body.top() + header;
        const int months_height = legend_top - months_top;
        // Whole units only: a width of 2000 gives three cells of 666, and the grid ends at 1998.
        // The lines below are therefore drawn at multiples of the cell size and not at the body's
        // edge.
        const int cell_w = W / columns, cell_h = months_height / rows;
        for (int m = 1; m <= 12; ++m) {
            const int col = (m - 1) % columns, row = (m - 1) / columns;
            const QRect cell(body.left() + col * cell_w, months_top + row * cell_h, cell_w, cell_h);
            // The marks are built without regard to the kinds asked for; those are handed over
            // when the month is drawn.
            const DayMarks marks = build_day_marks(own, m, year);
            draw_small_month(p, m, year, small_month::kShortCaptions, cell, state.look, &marks,
                             s.activity_kinds);
            // Set outright, not stepped: March of the second year is 12 + 3 = 15.
            meter.set((long long)(year - first_year) * 12 + m);
        }
        p.setPen(Qt::black);
        for (int r = 0; r <= rows; ++r)
            p.drawLine(body.left(), months_top + r * cell_h, body.left() + columns * cell_w,
                       months_top + r * cell_h);
        for (int col = 0; col <= columns; ++col)
            p.drawLine(body.left() + col * cell_w, months_top, body.left() + col * cell_w,
                       months_top + rows * cell_h);
        if (!target.end_page()) return result;
    }
    result.completed = true;
    return result;
}

}  // namespace varnola
