/*
 * Prints one page for each week, Monday to Sunday, that the date range touches, with a header
 * above and the week grid below. print_week_layout() sets up one WeekPicture and uses it for all
 * pages; for each week it loads the data, drops the kinds not asked for and lets paint_week() draw
 * the grid. The range may be given in either order. When end_page() refuses a page the job ends
 * there, with completed still false.
 */
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "dates/caldate.h"
#include "dates/date_text.h"
#include "platform/string_table.h"
#include "print/layout_common.h"
#include "print/print_layouts.h"
#include "store/task_record.h"
#include "views/month/month_paint.h"
#include "views/week/week_data.h"
#include "views/week/week_paint.h"

namespace varnola {

namespace {

// The Monday on or before a day: a Sunday goes back six days.
CalDate monday_on_or_before(CalDate d) {
    // day_of_week() counts from Sunday as 1, so a Wednesday (4) goes back 2 days, a Monday none.
    // Sunday would go forward by the plain formula, -(1 - 2) = +1, and so has its own case.
    const int wd = day_of_week(d);
    return date_plus_days(d, wd == 1 ? -6 : -(wd - 2));
}

void draw_week_header(QPainter& p, const QRect& header, CalDate monday, bool landscape,
                      const PrintSettings& s, const PrintContext& c) {
    const ViewState& state = *c.state;
    const int h = header.height();
    QRect rest = header;
    if (s.print_calendars) {
        // The second calendar is the month after the Monday's: for 27 December 1993 that is
        // January 1994.
        const int next_month = monday.month == 12 ? 1 : monday.month + 1;
        const int next_year = monday.month == 12 ? monday.year + 1 : monday.year;
        const uint16_t flags = small_month::kShortCaptions;
        draw_small_month(p, monday.month, monday.year, flags,
                         QRect(header.left(), header.top(), h, h), state.look);
        // right() is the last unit inside the header, hence the + 1: with a header from 0 to 1999
        // and h = 400 the calendar covers 1600 to 1999.
        draw_small_month(p, next_month, next_year, flags,
                         QRect(header.right() + 1 - h, header.top(), h, h), state.look);
        rest.setLeft(header.left() + h);
        rest.setRight(header.right() - h);
    }
    p.setPen(Qt::black);
    const std::string date = format_date_long(monday, state.regional);
    const std::string format = load_string(landscape ? 2148 : 794);
    // The word-wrapper breaks before a word that begins with a line feed.
    QString title = qstr(format).replace('\n', QStringLiteral(" \n"));
    title.replace(QStringLiteral("%s"), qstr(date).trimmed());
    const QFont title_font = print_font(int(h * (s.print_calendars ? 0.15 : 0.3)), QFont::Bold);
    const int title_top = header.top() + h / 6;
    const QRect title_box(QPoint(rest.left(), title_top), QPoint(rest.right(), header.bottom()));
    const WrapResult t = wrap_text(p, title_font, title, title_box, wrap_mode::kCentre);

    if (s.format_flags & print_flag::kResourceName) {
        const int remaining = header.bottom() - title_top;
        // The name starts halfway down the space left, or under the title if that is taller. With
        // a header from 0 to 399 the title begins at 66, the name at 232 or lower.
        const int y = title_top + std::max(remaining / 2, t.height);
        const int below = header.bottom() - y;
        const QFont name_font = print_font(below / (s.print_calendars ? 4 : 2), QFont::Bold);
        QString text = qstr(c.user_name);
        const std::string kinds = kinds_text(s.activity_kinds);
        // The blank before the line feed makes the kinds a word of their own that starts a new
        // line; with no kinds the name stands alone.
        if (!kinds.empty()) text += " \n" + qstr(kinds);
        wrap_text(p, name_font, text,
                  QRect(QPoint(rest.left(), y), QPoint(rest.right(), header.bottom())),
                  wrap_mode::kCentre);
    }
    p.setPen(Qt::black);
    p.drawLine(header.left(), header.bottom(), header.right(), header.bottom());
}

}  // namespace

LayoutResult print_week_layout(PrintTarget& target, const PrintSettings& s, const PrintContext& c) {
    LayoutResult result;
    const ViewState& state = *c.state;
    const ViewState own = own_print_state(state);
    CalDate start = s.start, stop = s.stop;
    if (date_value(stop) < date_value(start)) std::swap(start, stop);
    const QRect page = target.page_rect();
    const bool landscape = page.height() < page.width();
    const double fraction =
        s.print_calendars ? (landscape ? 0.24 : 0.20) : (landscape ? 0.12 : 0.10);
    const CalDate first_monday = monday_on_or_before(start);
    // Whole weeks from the first Monday, plus the one begun: 3 May to 12 May is 9 days, 9 / 7 + 1
    // = 2 pages.
    const long long weeks = (long long)(julian_day(stop) - julian_day(first_monday)) / 7 + 1;
    MeterSteps meter(target, weeks * 3);

    const int text_height = printer_text_height();
    WeekPicture pic;
    pic.selection_frames = false;
    pic.resource_filter = show::kAll;
    pic.regional = state.regional;
    pic.heading_font = font_at(state.look.week_day_of_week, int(text_height * 1.4), QFont::Bold);
    pic.heading_colour = print_text_colour(state.look.week_day_of_week_colour);
    pic.activities_font = font_at(state.look.week_activities, text_height, QFont::Normal);
    pic.todo_colour = print_text_colour(state.look.todo_colour);
    pic.schedule_colour = print_text_colour(state.look.schedule_colour);
    pic.event_colour = print_text_colour(state.look.event_colour);
    pic.grid_colour = QColor(192, 192, 192);
    pic.background = Qt::white;
    pic.margin = 8;
    pic.text_more_mark = true;
    pic.entry_text = [&state](const WeekEntry& e) {
        return kind_shape(e.type) + ' ' + week_entry_text(e, state.regional);
    };

    // The step is at the end of the body, because add_days() can fail and must then end the loop.
    for (CalDate monday = first_monday; date_value(monday) <= date_value(stop);) {
        QString mark = qstr(load_string(2148));
        mark.replace(QStringLiteral("%s"),
                     qstr(format_date_long(monday, state.regional)).trimmed());
        target.bookmark(mark);
        QPainter& p = target.painter();
        const QRect body = begin_page_body(p, page, s.format_flags, c.clock(), state.regional);
        const int header_h = int(body.height() * fraction);
        const QRect header(body.left(), body.top(), body.width(), header_h);
        draw_week_header(p, header, monday, landscape, s, c);

        WeekData data;
        load_week(own, monday, true, data);
        // Only the kinds asked for.
        const uint8_t kinds = s.activity_kinds & print_kind::kAll;
        data.entries.erase(std::remove_if(data.entries.begin(), data.entries.end(),
                                          [&](const WeekEntry& e) { return !(e.type & kinds); }),
                           data.entries.end());
        meter.step();
        const QRect grid(QPoint(body.left(), body.top() + header_h + 1), body.bottomRight());
        // First the empty grid, then the grid with entries, with a meter step after each. The
        // pointer must be cleared on each turn, as it still holds the address of the last week's
        // data, which is gone by now.
        pic.data = nullptr;
        paint_week(p, grid, pic);
        meter.step();
        pic.data = &data;
        paint_week(p, grid, pic);
        meter.step();
        if (!target.end_page()) return result;
        if (!add_days(monday, 7)) break;
    }
    result.completed = true;
    return result;
}

}  // namespace varnola
