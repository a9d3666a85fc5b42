/*
 * Prints the chart of busy and free time for the selected resources. `chart_print_plan` turns the
 * chosen dates and times into a start, a step and a number of columns; `print_chart_layout` loads
 * that range into a `ChartPicture` of its own and paints it page by page with the Chart view's
 * paint functions. All pages share the row count, time range and column width worked out from the
 * first page's body.
 */
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "dates/caldate.h"
#include "dates/clock_time.h"
#include "platform/string_table.h"
#include "print/layout_common.h"
#include "print/print_layouts.h"
#include "sched/chart_busy.h"
#include "store/resources.h"
#include "views/chart/chart_model.h"
#include "views/chart/chart_paint.h"
#include "views/chart/chart_view.h"

namespace varnola {

// Dates and times are put in order separately: swapped dates leave `chart_start` with the earlier
// day, and the second swap then catches a start time after the stop time on a single day. Both
// minute numbers count from the same year, `first.year`, so their difference holds across a year's
// end.
ChartPrintPlan chart_print_plan(const PrintSettings& s, int rows_width, int average_char_width) {
    CalDate first = s.start, last = s.stop;
    if (date_value(last) < date_value(first)) std::swap(first, last);
    int64_t a = minute_number(first.year, first, s.chart_start);
    int64_t b = minute_number(last.year, last, s.chart_stop);
    if (b < a) std::swap(a, b);
    const int64_t minutes = b - a;
    ChartPrintPlan plan;
    plan.start = a;
    // A single day aims at one column an hour; a longer range aims at columns about 20 average
    // characters wide, as many as fit.
    int64_t cells =
        first == last ? minutes / 60 : rows_width / std::max(1, 20 * average_char_width);
    // Equal times still give one cell.
    cells = std::max<int64_t>(1, cells);
    // The division rounds down: 570 minutes in 9 cells asks for a step of at least 63, and 9
    // columns of 63 would cover only 567. Rounding the count up afterwards gives 10 columns, so
    // the tail isn't lost. A range shorter than its cell count still asks for one minute.
    plan.step = zoom_step_not_smaller(std::max<int64_t>(1, minutes / cells));
    // Past the largest step the columns grow, so the whole range is drawn.
    cells = std::max(cells, (minutes + plan.step - 1) / plan.step);
    // The cap keeps the count within an `int`; the end is then worked out in 64 bits. Since
    // columns are whole steps, the end can lie past the requested stop, though not past the
    // chart's last minute.
    plan.columns = int(std::min<int64_t>(cells, 1 << 20));
    plan.end = std::min(last_chart_minute(), plan.start + int64_t(plan.columns) * plan.step);
    return plan;
}

LayoutResult print_chart_layout(PrintTarget& target, const PrintSettings& s,
                                const PrintContext& c) {
    LayoutResult result;
    const ViewState& state = *c.state;
    const int th = printer_text_height();
    const QRect page = target.page_rect();

    // The rows: the selected Resources, named as the Chart view names them.
    const std::vector<uint32_t> ids = state.selected_resources;
    // Without a store, or when the lookup fails, `found` stays false and `chart_row_name` picks
    // the name from the id. Every id yields one entry, so names stay in step with the ids given to
    // `fill_chart_maps`.
    std::vector<QString> names;
    for (uint32_t id : ids) {
        std::string description;
        bool found = false;
        if (state.store)
            found =
                names_of(CalendarDb{*state.store, state.calendar_dir}, id, nullptr, &description);
        names.push_back(chart_row_name(description, found, id));
    }

    // Everything vertical derives from the text height: 100 gives rows of 150 and a band unit of
    // 225.
    const int R = std::max(1, th * 3 / 2);
    const int f = R * 3 / 2;
    ChartPicture pic;
    pic.names = names;
    pic.row_height = R;
    pic.scale_font = font_at(state.look.chart_time_scale, th, QFont::Normal);
    pic.names_font = font_at(state.look.chart_resource_list, th, QFont::Normal);
    pic.scale_colour = print_text_colour(state.look.chart_time_scale_colour);
    pic.names_colour = print_text_colour(state.look.chart_resource_list_colour);
    pic.busy = print_text_colour(state.look.chart_busy);
    pic.free_colour = print_text_colour(state.look.chart_free);
    pic.background = Qt::white;
    const int name_width = 15 * QFontMetrics(pic.names_font).horizontalAdvance(QLatin1Char('X'));

    // The first page's body gives the shape every page has.
    QPainter* p = &target.painter();
    QRect body = begin_page_body(*p, page, s.format_flags, c.clock(), state.regional);
    // The three units set aside are two for the title band and one for the time scale.
    const int rows_height = body.height() - 3 * f;
    const int rows_width = std::max(1, body.width() - name_width);
    const int P = std::max(1, rows_height / R);
    // The Free Time row closes every page's rows.
    const int per_page = std::max(1, P - 1);
    const int n = int(names.size());
    // Rounds up: 40 resources at 19 a page take 3 pages. With no resources there is still one
    // page, holding only the Free Time row.
    const int pages = std::max(1, (n + per_page - 1) / per_page);
    // Three steps a page match the three `meter.step()` calls in the loop; change them together.
    MeterSteps meter(target, std::max(3LL, 3LL * pages));

    // Our own snapshot of the print range: the live view is never touched.
    const ChartPrintPlan plan =
        chart_print_plan(s, rows_width, QFontMetrics(pic.scale_font).averageCharWidth());
    pic.model.start = plan.start;
    pic.model.step = plan.step;
    pic.model.columns = plan.columns;
    pic.model.loaded_start = plan.start;
    pic.model.loaded_end = plan.end;
    pic.model.granularity = chart_granularity(plan.end - plan.start);
    pic.model.loaded = true;
    // Whole pixels only: 1000 pixels over 24 columns gives 41 each and leaves 16 over.
    pic.column_width = std::max(1, rows_width / std::max(1, plan.columns));
    ChartMaps maps;
    if (state.store)
        maps = fill_chart_maps(CalendarDb{*state.store, state.calendar_dir}, plan.start,
                               plan.end - plan.start, pic.model.granularity, ids);
    else
        maps.failed = true;
    // The picture only points into `maps`, which must therefore live until the last page is
    // painted. A failed load is passed on as unknown.
    pic.maps = &maps.rows;
    pic.free = &maps.free;
    pic.unknown = maps.failed;
    const int options = s.grid ? kChartGridLines : 0;

    for (int page_no = 0; page_no < pages; ++page_no) {
        if (page_no > 0) {
            // The painter and body are fetched anew after `end_page`; the first page uses those
            // obtained before the loop.
            p = &target.painter();
            body = begin_page_body(*p, page, s.format_flags, c.clock(), state.regional);
        }
        const int rows_on_page = std::min(per_page, n - page_no * per_page);
        pic.first_row = page_no * per_page;
        // Title band.
        const QRect title(body.left(), body.top(), body.width(), 2 * f);
        p->setPen(Qt::black);
        p->setFont(print_font(int(0.4 * title.height()), QFont::Bold));
        p->drawText(title, Qt::AlignCenter, qstr(load_string(790)));
        p->drawLine(title.left(), title.bottom(), title.right(), title.bottom());

        const int rows_top = body.top() + 3 * f;
        // Tall enough for this page's rows and the Free Time row whatever the page's height.
        const int drawn_height = std::max(rows_height, (rows_on_page + 1) * R);
        const QRect scale(body.left() + name_width, body.top() + 2 * f, rows_width, f);
        paint_chart_scale(*p, scale, pic, false);
        meter.step();
        const QRect names_rect(body.left(), rows_top, name_width, (rows_on_page + 1) * R);
        paint_chart_names(*p, names_rect.adjusted(0, 0, 0, 0), pic, false, options);
        meter.step();
        const QRect area(body.left() + name_width, rows_top, rows_width, drawn_height);
        p->save();
        // `bottom()` of a `QRect` is its last row of pixels, hence the 1 added to get the height.
        p->setClipRect(QRect(body.left(), rows_top, body.width(), body.bottom() - rows_top + 1));
        paint_chart_area(*p, QRect(area.topLeft(), QSize(rows_width, (rows_on_page + 1) * R)), pic,
                         false, options | kChartExistingRows);
        p->restore();
        meter.step();
        // Notes are drawn only when more than five row heights stay free: with room for 20 rows,
        // at most 13 resources plus Free Time.
        if (rows_on_page + 1 < P - 5) {
            const int notes_top = rows_top + (rows_on_page + 1) * R + R / 2;
            draw_notes_area(*p, QRect(QPoint(body.left(), notes_top), body.bottomRight()), R);
        }
        // Returns early without marking the result completed, so the caller can tell a stopped
        // print from a finished one.
        if (!target.end_page()) return result;
    }
    result.completed = true;
    return result;
}

}  // namespace varnola
