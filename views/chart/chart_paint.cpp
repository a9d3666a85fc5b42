/*
 * Paints the three parts of the chart, the names, the time scale and the busy area, from one
 * ChartPicture, and returns what each part drew as text. The names and the area both take their
 * rows from plan_rows, so a name and its bars line up. The scale and the grid lines share the
 * label interval and ChartModel::x_of, which keeps them at the same x positions. The area reads
 * the busy maps by slots counted from the model's loaded_start, so the maps must match the model's
 * loaded span and granularity.
 */
#include "views/chart/chart_paint.h"

#include <QFontMetrics>
#include <QPolygon>
#include <algorithm>

#include "controls/look.h"
#include "dates/clock_time.h"
#include "dates/date_text.h"

namespace varnola {
namespace {

QString two_digits_year(int year) {
    // The second remainder keeps years before 0 positive: -1 gives 99, and 2005 gives 05.
    return QStringLiteral("%1").arg(((year % 100) + 100) % 100, 2, 10, QChar('0'));
}

QString month_short(int month) {
    return QString::fromLatin1(short_month_name(month).data(), int(short_month_name(month).size()));
}

QString day_label(CalDate d) {
    return QStringLiteral("%1 %2 '%3")
        .arg(d.day)
        .arg(month_short(d.month), two_digits_year(d.year));
}

// Resource rows shown from the first row, and the whole rows that fit.
struct RowPlan {
    int fit = 1;        // whole rows in the area (at least 1: Free Time always shows)
    int resources = 0;  // Resource rows drawn before the Free Time row
};

RowPlan plan_rows(const QRect& r, const ChartPicture& c) {
    RowPlan plan;
    plan.fit = std::max(1, r.height() / std::max(1, c.row_height));
    const int left = std::max(0, int(c.names.size()) - c.first_row);
    // One row is kept back for Free Time. With 200 pixels, rows of 24 and 9 names left, 8 rows
    // fit, so 7 Resources are drawn and Free Time is the eighth.
    plan.resources = std::min(left, plan.fit - 1);
    return plan;
}

}  // namespace

int chart_row_height(const QFont& names_font) {
    // One and a half times the font height, which leaves room around the text: 16 gives 24, while
    // small fonts stop at 20.
    return std::max(20, QFontMetrics(names_font).height() * 3 / 2);
}

int chart_column_width(const QFont& scale_font) {
    return std::max(1, 10 * QFontMetrics(scale_font).averageCharWidth());
}

int chart_label_interval(const QFont& scale_font, int column_width) {
    // The number of columns one label needs, always more than its sample text is wide: 63 pixels
    // over columns of 20 gives 3 + 1 = 4, or 80 pixels.
    return QFontMetrics(scale_font).horizontalAdvance(QStringLiteral("23 Dec 92")) /
               std::max(1, column_width) +
           1;
}

QString chart_time_label(int hour, int minute) {
    // Hours 0 and 12 both show as 12: 0:05 is 12:05A, 12:05 is 12:05P and 13:05 is 1:05P.
    const int h12 = hour % 12 == 0 ? 12 : hour % 12;
    return QString::asprintf("%d:%02d%c", h12, minute, hour < 12 ? 'A' : 'P');
}

QStringList paint_chart_names(QPainter& p, const QRect& r, const ChartPicture& c, bool,
                              int options) {
    QStringList drawn;
    const RowPlan plan = plan_rows(r, c);
    const int rows = plan.resources + 1;
    // The frame ends below Free Time when few names are left, and never passes the area given.
    const QRect area(r.left(), r.top(), r.width(), std::min(r.height(), rows * c.row_height));
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(kDarkGrey);
    p.drawRect(area.adjusted(0, 0, -1, -1));
    p.drawLine(area.right(), area.top(), area.right(), area.bottom());
    p.setFont(c.names_font);
    p.setPen(c.names_colour);
    p.setBackgroundMode(Qt::TransparentMode);
    const QFontMetrics fm(c.names_font);
    const int x = r.left() + int(0.05 * r.width());
    for (int i = 0; i < rows; ++i) {
        const QString name =
            i < plan.resources ? c.names[size_t(c.first_row + i)] : QStringLiteral("Free Time");
        const int top = r.top() + i * c.row_height;
        p.setPen(c.names_colour);
        // drawText takes the baseline, so the ascent is added to the top of the text.
        p.drawText(x, top + c.row_height / 4 + fm.ascent(), name);
        drawn << name;
        // Without grid lines only the Free Time row, which is last, gets a separator.
        if ((options & kChartGridLines) || i == rows - 1) {
            // A raised separator: white above, dark grey below.
            const int y = top + c.row_height - 2;
            p.setPen(kWhite);
            p.drawLine(r.left() + 1, y, r.right() - 1, y);
            p.setPen(kDarkGrey);
            p.drawLine(r.left() + 1, y + 1, r.right() - 1, y + 1);
        }
    }
    p.restore();
    return drawn;
}

QStringList paint_chart_scale(QPainter& p, const QRect& r, const ChartPicture& c, bool for_screen) {
    QStringList drawn;
    const ChartModel& m = c.model;
    const int interval = std::max(1, chart_label_interval(c.scale_font, c.column_width));
    const QFontMetrics fm(c.scale_font);
    p.save();
    p.setFont(c.scale_font);
    // If one label would take up all the columns, the scale stays empty apart from its frame.
    if (interval < m.columns) {
        CalDate last_date{};
        int label = 0;
        for (int col = 0; col < m.columns; col += interval, ++label) {
            const int64_t minute = m.start + int64_t(col) * m.step;
            CalDate d;
            ClockTime t;
            // Past the last minute that has a date there is nothing to label, so the loop ends.
            if (!moment_of_minute(minute, d, t)) break;
            const int x = r.left() + int(m.x_of(minute, r.width()));
            p.setPen(kDarkGrey);
            p.drawLine(x, r.bottom() - fm.height(), x, r.bottom());
            p.setPen(kWhite);
            p.drawLine(x + 1, r.bottom() - fm.height(), x + 1, r.bottom());
            p.setPen(c.scale_colour);
            QString top_text, bottom_text;
            // From one day to 43200 minutes a column, a time of day would tell nothing, so only
            // the date is shown.
            if (m.step >= 1440 && m.step <= 43200) {
                top_text = day_label(d);
            } else if (m.step > 43200) {
                // Every second label is left blank, though its divider is drawn.
                if (label % 2 == 0)
                    top_text =
                        QStringLiteral("%1 '%2").arg(month_short(d.month), two_digits_year(d.year));
            } else {
                // The date appears only where it differs from the previous label's date. last_date
                // starts out as no real date, so the first label shows its own.
                if (!(d == last_date)) top_text = day_label(d);
                bottom_text = chart_time_label(t.hour, t.minute);
            }
            last_date = d;
            if (!top_text.isEmpty()) {
                p.drawText(x + 2, r.top() + 2 + fm.ascent(), top_text);
                drawn << top_text;
            }
            if (!bottom_text.isEmpty()) {
                p.drawText(x + 2, r.bottom() - fm.height() - 2 + fm.ascent(), bottom_text);
                drawn << bottom_text;
            }
        }
    }
    p.setPen(kDarkGrey);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    if (for_screen) {
        const int h = fm.height();
        auto triangle = [&](CalDate day, const QColor& colour) {
            const int64_t at = minute_number(day.year, day, c.day_start);
            // Only moments strictly inside the span get a triangle; one exactly on the left or
            // right edge is left out.
            if (at <= m.start || at >= m.end()) return;
            const int x = r.left() + int(m.x_of(at, r.width()));
            QPolygon tri;
            tri << QPoint(x - h / 2, r.bottom() - h) << QPoint(x + h / 2, r.bottom() - h)
                << QPoint(x, r.bottom());
            p.setPen(colour);
            p.setBrush(colour);
            p.drawPolygon(tri);
        };
        // The end is drawn first, so when the selection is a single day the green start triangle
        // covers the red one.
        triangle(c.selection_end, QColor(255, 0, 0));
        triangle(c.selection_start, QColor(0, 255, 0));
    }
    p.restore();
    return drawn;
}

QStringList paint_chart_area(QPainter& p, const QRect& r, const ChartPicture& c, bool,
                             int options) {
    QStringList drawn;
    const ChartModel& m = c.model;
    RowPlan plan = plan_rows(r, c);
    int frame_rows = plan.fit;
    // The frame normally fills all rows that fit; with this option it stops after Free Time. Grid
    // lines further down follow the same count.
    if (options & kChartExistingRows) frame_rows = plan.resources + 1;
    p.save();
    p.setPen(kDarkGrey);
    p.setBrush(Qt::NoBrush);
    p.drawRect(
        QRect(r.left(), r.top(), r.width(), frame_rows * c.row_height).adjusted(0, 0, -1, -1));

    const int64_t g = std::max<int64_t>(1, m.granularity);
    // One-bit bars would vanish when a pixel holds more than four bits: give every bar an edge.
    const bool edges = int64_t(r.width()) * 4 < m.span() / g;
    const int64_t first_slot = (m.start - m.loaded_start) / g;
    // The last minute shown is end() - 1; using end() would pull in the next slot when the span
    // ends on a slot boundary.
    const int64_t last_slot = (m.end() - 1 - m.loaded_start) / g;
    auto draw_row = [&](int row, const SpanBusyMap* map, const QColor& colour, const QColor& edge,
                        const QString& tag) {
        const int top = r.top() + row * c.row_height;
        const QRect band(r.left(), top + c.row_height / 4, r.width(), c.row_height / 2);
        // The unknown flag hatches every row, Free Time included, while a missing map hatches only
        // its own row.
        if (c.unknown || !map) {
            // Nothing is known: hatched, never shown as free.
            p.fillRect(band, QBrush(kDarkGrey, Qt::BDiagPattern));
            drawn << QStringLiteral("%1:unknown").arg(tag);
            return;
        }
        for (auto [a, b] : map->runs(first_slot, last_slot)) {
            // The end slot b belongs to the run, so the bar reaches to the start of slot b + 1.
            const int64_t ma = m.loaded_start + a * g, mb = m.loaded_start + (b + 1) * g;
            const int x1 = int(std::clamp<int64_t>(m.x_of(ma, r.width()), 0, r.width() - 1));
            // A run is cut at the edges of the area and is at least one pixel wide, so a short
            // busy time still shows in a long span.
            const int x2 = int(std::clamp<int64_t>(m.x_of(mb, r.width()), x1 + 1, r.width()));
            p.fillRect(QRect(r.left() + x1, band.top(), x2 - x1, band.height()), colour);
            if (edges) {
                p.setPen(edge);
                p.drawLine(r.left() + x1, band.top(), r.left() + x1, band.bottom());
            }
            // Records the first and last pixel of the bar, counted from the area's left edge.
            drawn << QStringLiteral("%1:%2-%3").arg(tag).arg(x1).arg(x2 - 1);
        }
    };
    for (int i = 0; i < plan.resources; ++i) {
        const size_t row = size_t(c.first_row + i);
        // The row counts from the start of the whole list, not from the top of the screen. A list
        // of maps shorter than the names gives null here, which is drawn as unknown.
        const SpanBusyMap* map = c.maps && row < c.maps->size() ? &(*c.maps)[row] : nullptr;
        draw_row(i, map, c.busy, c.busy.darker(), QString::number(row));
    }
    draw_row(plan.resources, c.free, c.free_colour, kWhite, QStringLiteral("free"));

    const int interval = std::max(1, chart_label_interval(c.scale_font, c.column_width));
    // Grid lines are painted after the bars and so cross them. The horizontal ones are also left
    // out when the scale has no room for labels.
    if ((options & kChartGridLines) && interval < m.columns) {
        p.setPen(QColor(192, 192, 192));
        for (int col = 0; col < m.columns; col += interval) {
            const int x = r.left() + int(m.x_of(m.start + int64_t(col) * m.step, r.width()));
            p.drawLine(x, r.top(), x, r.top() + frame_rows * c.row_height);
        }
        for (int i = 1; i < frame_rows; ++i)
            p.drawLine(r.left(), r.top() + i * c.row_height, r.right(), r.top() + i * c.row_height);
    }
    p.restore();
    return drawn;
}

}  // namespace varnola
