/*
 * Fills in the print options for a chosen kind of printout and draws what surrounds a page's
 * content. apply_type_defaults() works on the settings alone and needs no painter. On a page,
 * begin_page_body() calls draw_time_stamp() and draw_border() as the flags ask, takes the space
 * each one reports off the rectangle and hands the rest to the caller. Nothing is kept between
 * calls.
 */
#include "print/print_settings.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstdio>

#include "dates/caldate.h"
#include "platform/string_table.h"

namespace varnola {

// The value is the index, so the names must stay in the order of PrintType. A value outside 0 to 5
// gives an empty string, not a null pointer.
const char* print_type_name(PrintType t) {
    static const char* const names[] = {"Week",    "Month", "Year",
                                        "TriFold", "Chart", "Multiple Resource"};
    const int i = int(t);
    return i >= 0 && i < 6 ? names[i] : "";
}

// Fields belonging to one type, such as columns_per_page, change only in that type's case;
// otherwise they keep what they held.
void apply_type_defaults(PrintSettings& s, PrintType type, const PrintDefaultsInput& in) {
    s.type = type;
    s.activity_kinds = print_kind::kAll;
    // Sets all four print_flag bits: time stamp, resource name, border and grid.
    s.format_flags = 0x0F;
    s.reserved = 0;
    // The view's dates in order, whatever order they came in.
    CalDate first = in.view_first, last = in.view_last;
    if (date_value(last) < date_value(first)) std::swap(first, last);
    s.start = first;
    s.stop = last;
    switch (type) {
        case PrintType::Week: {
            // Days count from Sunday as 1, so Monday is 2: a Thursday (5) moves back 3 days.
            const int wd = day_of_week(s.start);
            if (wd != 2) s.start = date_plus_days(s.start, -(wd - 2));  // a Sunday moves on
            // The last day moves forward to a Sunday: a Wednesday (4) by 8 - 4 = 4 days, a
            // Saturday (7) by one.
            const int we = day_of_week(s.stop);
            if (we != 1) s.stop = date_plus_days(s.stop, 8 - we);
            s.print_calendars = true;
            break;
        }
        case PrintType::Month:
            s.start.day = 1;
            s.stop.day = uint8_t(days_in_month(s.stop.month, s.stop.year));
            break;
        case PrintType::Year:
            s.start.day = 1;
            s.start.month = 1;
            s.stop.day = 31;
            s.stop.month = 12;
            break;
        case PrintType::TriFold:
            break;
        case PrintType::Chart:
            s.chart_start = in.chart_start;
            s.chart_stop = in.chart_stop;
            s.grid = true;
            break;
        case PrintType::MultipleResource:
            s.columns_per_page = in.landscape_page ? 4 : 3;
            s.separate_page_per_day = false;
            break;
    }
}

std::string kinds_text(uint8_t kinds) {
    std::string out;
    auto add = [&](uint8_t bit, const char* word) {
        if (!(kinds & bit)) return;
        if (!out.empty()) out += ',';
        out += word;
        out += 's';
    };
    // The order of these calls is the order in the text: 0x03 gives "Schedules,To-Dos", and 0
    // gives an empty string.
    add(print_kind::kSchedules, "Schedule");
    add(print_kind::kToDos, "To-Do");
    add(print_kind::kEvents, "Event");
    return out;
}

QFont print_font(int pixel_height, int weight) {
    QFont f(QStringLiteral("Helvetica"));
    f.setStyleHint(QFont::SansSerif);
    // Qt refuses a pixel size of zero or less, so the height is held at 1 or more.
    f.setPixelSize(std::max(1, pixel_height));
    f.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    return f;
}

int print_text_height(QPainter& p) {
    // The device's default font: ten points at the device's resolution.
    QFont f(QStringLiteral("Helvetica"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(10);
    return QFontMetrics(f, p.device()).height();
}

int draw_time_stamp(QPainter& p, const QRect& page, const QDateTime& now,
                    const RegionalSettings& rs) {
    const int h = print_text_height(p);
    const QDate d = now.date();
    const QTime t = now.time();
    const CalDate day{uint8_t(d.day()), uint8_t(d.month()), int16_t(d.year())};
    const ClockTime time{uint8_t(t.second()), uint8_t(t.minute()), uint8_t(t.hour()), 0};
    const std::string format = load_string(805);
    const std::string date_text = format_date(day, rs), time_text = format_time_seconds(time, rs);
    std::vector<char> buf(format.size() + date_text.size() + time_text.size() + 1);
    std::snprintf(buf.data(), buf.size(), format.c_str(), date_text.c_str(), time_text.c_str());
    p.save();
    p.setFont(print_font(h));
    p.setPen(Qt::black);
    // QRect's bottom() is the last row inside, hence the + 1: with bottom 2999 and h 40 the strip
    // covers rows 2960 to 2999.
    p.drawText(QRect(0, page.bottom() - h + 1, page.right() + 1, h),
               Qt::AlignRight | Qt::AlignVCenter, QString::fromUtf8(buf.data()));
    p.restore();
    return h;
}

int draw_border(QPainter& p, const QRect& page, bool measure_only) {
    // Cut down to whole units: a page of 2205 by 2955 gives 22.
    const int t = int(std::min(page.width(), page.height()) * 0.01);
    if (measure_only) return t;
    p.save();
    const QBrush frame(Qt::black);
    p.fillRect(QRect(page.left(), page.top(), page.width(), t), frame);
    p.fillRect(QRect(page.left(), page.bottom() - t + 1, page.width(), t), frame);
    p.fillRect(QRect(page.right() - t + 1, page.top(), t, page.height()), frame);
    p.fillRect(QRect(page.left(), page.top(), t, page.height()), frame);
    p.setBrush(Qt::NoBrush);
    // A one-unit pen draws a rectangle one unit wider and higher than its size, so it is shrunk to
    // stay on the page.
    p.drawRect(page.adjusted(0, 0, -1, -1));
    p.restore();
    return t;
}

QRect begin_page_body(QPainter& p, const QRect& page, uint16_t flags, const QDateTime& now,
                      const RegionalSettings& rs) {
    QRect body = page;
    // The stamp comes first, so that the border encloses only the space above it.
    if (flags & print_flag::kTimeStamp)
        body.setBottom(body.bottom() - draw_time_stamp(p, body, now, rs));
    if (flags & print_flag::kBorder) {
        const int t = draw_border(p, body);
        body.adjust(t, t, -t, -t);
    }
    return body;
}

}  // namespace varnola
