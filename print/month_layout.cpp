/*
 * Prints a run of months, one page to a month, with a heading, weekday captions, an optional grid,
 * day numbers and the days' Activities. A pass of the month loop takes its page from
 * begin_page_body to end_page, and the positions between come from the body rectangle the first
 * returns, so the bands follow the paper size. Activities are loaded once the frame is drawn and
 * consumed by a single index that moves on with the days, so they have to arrive in date order. A
 * false end_page stops the run with the result not marked completed.
 */
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstdio>

#include "dates/caldate.h"
#include "platform/string_table.h"
#include "print/print_layouts.h"
#include "store/task_record.h"
#include "views/month/month_data.h"
#include "views/month/month_paint.h"

namespace varnola {

// Light screen colours would fade on white paper, so a colour with a weighted grey above 128 is
// scaled down to about that grey with its hue kept. Yellow (255, 255, 0) has grey 225.9, giving a
// factor of 0.567 and the result (144, 144, 0). Black returns early, so the division never meets
// zero.
QColor print_text_colour(const QColor& c) {
    const double grey = 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
    if (grey <= 128.0) return c;
    const double f = 128.0 / grey;
    return QColor(int(c.red() * f), int(c.green() * f), int(c.blue() * f));
}

QString kind_shape(uint8_t kind) {
    switch (kind & 0x0F) {
        case TaskRecord::kKindToDo:
            return QString::fromUtf8("\u25CF");
        case TaskRecord::kKindEvent:
            return QString::fromUtf8("\u25C6");
        default:
            return QString::fromUtf8("\u25A0");
    }
}

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QFont from_look(QFont f, int pixel_height, int weight, bool strike = false) {
    // Qt refuses a pixel size of zero or less, which header / 3 could reach on a very low page.
    f.setPixelSize(std::max(1, pixel_height));
    f.setWeight(QFont::Weight(weight));
    f.setStrikeOut(strike);
    return f;
}

// The Meter's 16 bits hold any range: steps are scaled into them.
class MeterSteps {
  public:
    // A total of at least 1 keeps the division in step() valid.
    MeterSteps(PrintTarget& t, long long total) : t_(t), total_(std::max(1LL, total)) {
        range_ = int(std::min<long long>(total_, 65535));
        t_.meter_range(range_);
    }
    void step() {
        ++done_;
        // The product is formed in long long before dividing. With a total of 100000 the range is
        // 65535, and step 50000 gives position 32767.
        t_.meter_position(int(std::min(done_, total_) * range_ / total_));
    }

  private:
    PrintTarget& t_;
    long long total_;
    long long done_ = 0;
    int range_ = 1;
};

}  // namespace

LayoutResult print_month_layout(PrintTarget& target, const PrintSettings& s,
                                const PrintContext& c) {
    LayoutResult result;
    const ViewState& state = *c.state;
    CalDate start = s.start, stop = s.stop;
    // A range given backwards is printed in calendar order.
    if (date_value(stop) < date_value(start)) std::swap(start, stop);
    // Both end months count and the days are ignored: November 1993 to February 1994 gives 12 + 2
    // - 11 + 1 = 4 pages.
    const long long months =
        (long long)(stop.year - start.year) * 12 + stop.month - start.month + 1;
    // Three steps a month match the three step() calls in the loop: after the frame, after loading
    // and after the entries.
    MeterSteps meter(target, months * 3);

    // The user's own Activities, whatever Resources the screen shows.
    ViewState own = state;
    // The changes go into a copy, so the screen's own state keeps its Resources and filter.
    own.selected_resources = {state.user};
    own.resource_filter = show::kAll;

    std::string name_line;
    if (s.format_flags & print_flag::kResourceName) {
        const std::string kinds = kinds_text(s.activity_kinds);
        name_line = kinds.empty() ? c.user_name : c.user_name + " - " + kinds;
    }

    int month = start.month, year = start.year;
    for (long long i = 0; i < months; ++i) {
        target.bookmark(q(std::string(month_name(month)) + " " + std::to_string(year)));
        QPainter& p = target.painter();
        const QRect body =
            begin_page_body(p, target.page_rect(), s.format_flags, c.clock(), state.regional);
        const int H = body.height(), W = body.width();
        // The bands are fractions of the body height and the five rows share the rest. A height of
        // 1000 gives 20 + 80 + 50 + 40 = 190 for the bands and 162 for a row.
        const int top_margin = int(H * 0.02), header = int(H * 0.08), captions = int(H * 0.05),
                  bottom_margin = int(H * 0.04);
        // The division can leave up to 6 pixels over. The last column takes them in, both in the
        // grid and in cell_of.
        const int column = W / 7;
        const int row = (H - top_margin - header - captions - bottom_margin) / 5;
        const int header_top = body.top() + top_margin;
        const int captions_top = header_top + header;
        const int rows_top = captions_top + captions;

        const QFont header_font = from_look(state.look.month_caption, header / 3, QFont::Bold);
        // The sizes 40 and 30 are in device pixels and do not grow with the page, unlike the
        // header font.
        const QFont caption_font = from_look(state.look.month_day_of_week, 40, QFont::Bold);
        const QFont number_font = caption_font;
        const QFont plain = from_look(state.look.month_activities, 30, QFont::Normal);
        const QFont struck = from_look(state.look.month_activities, 40, QFont::Bold, true);

        // Header: the month title, and under it whose and which Activities.
        p.setPen(print_text_colour(state.look.month_caption_colour));
        p.setFont(header_font);
        const std::string title = std::string(month_name(month)) + " " + std::to_string(year);
        p.drawText(QRect(body.left(), header_top, W, header / 2), Qt::AlignCenter, q(title));
        if (!name_line.empty())
            p.drawText(QRect(body.left(), header_top + header / 2, W, header - header / 2),
                       Qt::AlignCenter, q(name_line));

        // Weekday captions.
        p.setPen(print_text_colour(state.look.month_day_of_week_colour));
        p.setFont(caption_font);
        for (int d = 0; d < 7; ++d)
            p.drawText(QRect(body.left() + d * column, captions_top + captions / 3, column,
                             captions - captions / 3),
                       Qt::AlignHCenter | Qt::AlignTop, q(std::string(day_name(d + 1))));

        // Grid: the column edges over the five rows and the six row edges.
        if (s.format_flags & print_flag::kGrid) {
            p.setPen(QPen(print_text_colour(state.look.month_grid), 2));
            const int rows_bottom = rows_top + 5 * row;
            for (int x = 0; x < 8; ++x) {
                // The last edge follows the body instead of the column width, one pixel in to
                // leave room for the two-pixel line.
                const int px = x == 7 ? body.right() - 1 : body.left() + x * column;
                p.drawLine(px, rows_top, px, rows_bottom);
            }
            for (int y = 0; y <= 5; ++y)
                p.drawLine(body.left(), rows_top + y * row, body.right(), rows_top + y * row);
        }
        meter.step();

        const int first = first_weekday_of(month, year);
        const int last = days_in_month(month, year);
        // Cells meet without overlapping, because a QRect built from two points includes both. The
        // page has five rows, so a place.row above 4 would land below the grid.
        auto cell_of = [&](int day) {
            const CellPlace place = cell_place(day, first);
            const int left = body.left() + place.column * column;
            const int right = place.column == 6 ? body.right() : left + column - 1;
            return QRect(QPoint(left, rows_top + place.row * row),
                         QPoint(right, rows_top + (place.row + 1) * row - 1));
        };

        // Day numbers.
        p.setPen(print_text_colour(state.look.month_day_of_week_colour));
        p.setFont(number_font);
        // Measuring against the painter's device gives the height at printer resolution, which
        // also sets where the entries begin.
        const int number_height = QFontMetrics(number_font, p.device()).height();
        char buf[16];
        for (int day = 1; day <= last; ++day) {
            const QRect cell = cell_of(day);
            std::snprintf(buf, sizeof buf, "%3d  ", day);
            p.drawText(QRect(cell.left(), cell.top() + 4, cell.width() - 8, number_height),
                       Qt::AlignRight | Qt::AlignTop, QString::fromLatin1(buf));
        }

        // Activities, every one loaded: a printout has no screen cap.
        MonthViewData data;
        // The done flag is added to the chosen kinds so that completed Activities are asked for
        // too; they are drawn struck out.
        data.type_mask = uint8_t((s.activity_kinds & print_kind::kAll) | TaskRecord::kKindDone);
        data.max_entries = 0;
        // With no kinds chosen nothing is loaded and the page is a blank calendar, which is not a
        // failure. A failed load sets the warning once and the printing goes on.
        const bool loaded = s.activity_kinds != 0 && load_month(own, month, year, data);
        if (s.activity_kinds != 0 && !loaded && result.warning.empty())
            result.warning = load_string(2052);
        meter.step();

        const QFontMetrics dots_metrics(plain, p.device());
        // Declared outside the day loop, so a day resumes where the one before stopped.
        size_t e = 0;
        for (int day = 1; day <= last && e < data.entries.size(); ++day) {
            const QRect cell = cell_of(day);
            // Entries start under the day number, so neither covers the other.
            QRect text = QRect(QPoint(cell.left() + 4, cell.top() + 4 + number_height),
                               QPoint(cell.right() - 4, cell.bottom() - 2));
            bool full = false;
            for (; e < data.entries.size(); ++e) {
                const MonthEntry& m = data.entries[e];
                // A later entry stays at the index until its day comes: one for May 3 ends the
                // loops of May 1 and 2 and is drawn on the third pass.
                if (m.date.year == year && m.date.month == month && m.date.day > day) break;
                // Activities begun in an earlier month are on no day of this one.
                if (m.date.year != year || m.date.month != month || m.date.day != day) continue;
                // Once a cell is full, the rest of its day is passed over without drawing.
                if (full) continue;
                const uint8_t kind = m.type & 0x0F;
                p.setPen(print_text_colour(kind == TaskRecord::kKindEvent ? state.look.event_colour
                                           : kind == TaskRecord::kKindToDo
                                               ? state.look.todo_colour
                                               : state.look.schedule_colour));
                const QFont& font = (m.type & TaskRecord::kKindDone) ? struck : plain;
                const QString line = kind_shape(m.type) + ' ' + q(m.description);
                const WrapResult r = wrap_text(p, font, line, text, wrap_mode::kLeft);
                // The used height comes off the top of the rectangle, so the next entry starts
                // below this one.
                text.setTop(text.top() + r.height);
                if (!r.all_drawn) full = true;
            }
            if (full) {
                // The views' mark of a cell holding more than it shows.
                p.setFont(plain);
                p.setPen(Qt::black);
                const int w = dots_metrics.horizontalAdvance(QStringLiteral("...")) + 2;
                const QRect mark(cell.right() - 4 - w, cell.bottom() - dots_metrics.height(), w,
                                 dots_metrics.height());
                // White goes under the dots first, as text may already have been drawn in that
                // corner.
                p.fillRect(mark, Qt::white);
                p.drawText(mark, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("..."));
            }
        }
        meter.step();

        if (!target.end_page()) return result;
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    result.completed = true;
    return result;
}

}  // namespace varnola
