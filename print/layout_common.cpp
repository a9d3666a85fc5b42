/*
 * Shared pieces for the print layouts: fonts and text height at print resolution, progress steps,
 * titles, and the drawing of marks, small months and notes areas. Sizes are worked out in whole
 * pixels from the rectangle or text height given, so rounding leaves small remainders at the
 * edges. The month, mark and notes functions save and restore the painter, so callers keep their
 * pen, brush and font.
 */
#include "print/layout_common.h"

#include <QFontMetrics>
#include <QImage>
#include <QPolygon>
#include <algorithm>
#include <cstdio>

#include "dates/caldate.h"
#include "dates/date_text.h"
#include "store/task_record.h"
#include "store/user_config_record.h"
#include "views/month/month_paint.h"

namespace varnola {

// Works on a copy, so the view's own selection and filters stay as they are. The assigned bit is
// added to the type filter, whose other bits are kept.
ViewState own_print_state(const ViewState& state) {
    ViewState own = state;
    own.selected_resources = {state.user};
    own.resource_filter = show::kAll;
    own.config.type_filter |= UserConfigRecord::kFilterAssigned;
    return own;
}

// The range given to the meter is capped at 65535 and positions are scaled to it: with a total of
// 200000, step 100000 shows as 32767. A total below 1 becomes 1, which keeps the division in `set`
// valid.
MeterSteps::MeterSteps(PrintTarget& t, long long total) : t_(t), total_(std::max(1LL, total)) {
    range_ = int(std::min<long long>(total_, 65535));
    t_.meter_range(range_);
}

void MeterSteps::step() { set(done_ + 1); }

void MeterSteps::set(long long done) {
    // Surplus steps stay at the end of the range instead of running past it.
    done_ = std::clamp(done, 0LL, total_);
    t_.meter_position(int(done_ * range_ / total_));
}

QFont font_at(QFont f, int pixel_height, int weight, bool strike) {
    // Qt rejects pixel sizes of zero or less, which small cells can produce through integer
    // division.
    f.setPixelSize(std::max(1, pixel_height));
    f.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    f.setStrikeOut(strike);
    return f;
}

QString qstr(const std::string& s) { return QString::fromStdString(s); }

// Measured once, on a one-pixel image given the print resolution, and then reused, so it needs no
// open printer. Dividing by 0.0254 turns dots per inch into dots per metre, and 0.5 rounds: 600
// dpi would give 23622.
int printer_text_height() {
    static const int height = [] {
        QImage probe(1, 1, QImage::Format_RGB32);
        probe.setDotsPerMeterX(int(kPrintDpi / 0.0254 + 0.5));
        probe.setDotsPerMeterY(int(kPrintDpi / 0.0254 + 0.5));
        QPainter p(&probe);
        return print_text_height(p);
    }();
    return height;
}

QString print_day_title(CalDate d) {
    // The two names are filled in by one call, then the day and year take the lowest markers left,
    // so the order of the `arg` calls matters.
    return QStringLiteral("%1, %2 %3, %4")
        .arg(QString::fromLatin1(day_name(day_of_week(d)).data()),
             QString::fromLatin1(month_name(d.month).data()))
        .arg(d.day)
        .arg(d.year);
}

QString name_and_kinds(const std::string& user, uint8_t kinds, bool kinds_first,
                       const char* separator) {
    const std::string k = kinds_text(kinds);
    if (k.empty()) return qstr(user);
    return kinds_first ? qstr(k + separator + user) : qstr(user + separator + k);
}

// A filled shape takes the pen's colour, so the caller sets just the pen. Any kind other than
// schedule and to-do gets the diamond.
void draw_mark_shape(QPainter& p, uint8_t kind, const QRect& box, bool filled) {
    p.save();
    p.setBrush(filled ? QBrush(p.pen().color()) : QBrush(Qt::NoBrush));
    switch (kind) {
        case TaskRecord::kKindSchedule:
            p.drawRect(box);
            break;
        case TaskRecord::kKindToDo:
            p.drawEllipse(box);
            break;
        default: {
            const QPoint c = box.center();
            QPolygon diamond;
            diamond << QPoint(c.x(), box.top()) << QPoint(box.right(), c.y())
                    << QPoint(c.x(), box.bottom()) << QPoint(box.left(), c.y());
            p.drawPolygon(diamond);
        }
    }
    p.restore();
}

void draw_small_month(QPainter& p, int month, int year, uint16_t flags, const QRect& cell,
                      const ViewLook& look, const DayMarks* marks, uint8_t kinds) {
    const int W = cell.width(), H = cell.height();
    if (W < 14 || H < 10) return;
    const int title = int(H * 0.2), gap = int(H * 0.02), captions = int(H * 0.15),
              margin = int(H * 0.04);
    const int column = (W - 10) / 7;
    // A cell 200 high gives a title of 40, gap 4, captions 30 and margin 8, leaving 118 for five
    // rows of 23. There is no sixth row: `cell_place` decides where the days of a month touching
    // six weeks go.
    const int row = (H - title - gap - captions - margin) / 5;
    const int left = cell.left() + 5;
    const int captions_top = cell.top() + title + gap;
    const int rows_top = captions_top + captions;
    p.save();
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);

    p.setFont(font_at(look.month_caption, title / 2, QFont::Bold));
    p.drawText(
        QRect(cell.left(), cell.top(), W, title), Qt::AlignCenter,
        QStringLiteral("%1 %2").arg(QString::fromLatin1(month_name(month).data())).arg(year));

    p.setFont(font_at(look.month_day_of_week, captions * 2 / 3, 300));
    static const char* const letters[] = {"S", "M", "T", "W", "T", "F", "S"};
    for (int d = 0; d < 7; ++d) {
        const QString caption = (flags & small_month::kShortCaptions)
                                    ? QString::fromLatin1(letters[d])
                                    : QString::fromLatin1(short_day_name(d + 1).data());
        p.drawText(QRect(left + d * column, captions_top, column, captions), Qt::AlignCenter,
                   caption);
    }

    if (flags & small_month::kGrid) {
        // Eight vertical and six horizontal lines close seven columns and five rows.
        for (int x = 0; x < 8; ++x)
            p.drawLine(left + x * column, rows_top, left + x * column, rows_top + 5 * row);
        for (int y = 0; y < 6; ++y)
            p.drawLine(left, rows_top + y * row, left + 7 * column, rows_top + y * row);
    }

    p.setFont(font_at(look.month_activities, row * 2 / 3, 200));
    const int first = first_weekday_of(month, year);
    const int last = days_in_month(month, year);
    char buf[16];
    for (int day = 1; day <= last; ++day) {
        const CellPlace place = cell_place(day, first);
        const QRect r(left + place.column * column, rows_top + place.row * row, column, row);
        std::snprintf(buf, sizeof buf, "%2d ", day);
        p.drawText(r, Qt::AlignCenter, QString::fromLatin1(buf));
        if (!marks) continue;
        // Indexed by the day itself, from 1, so the entry at 0 is not read. A mark needs both its
        // bit for the day and its bit in `kinds`; a day with several gets the shapes drawn over
        // each other.
        const uint8_t m = (*marks)[size_t(day)];
        const QRect inset = r.adjusted(2, 2, -2, -2);
        if ((m & show::kOwnSchedule) && (kinds & 0x02))
            draw_mark_shape(p, TaskRecord::kKindSchedule, inset, false);
        if ((m & show::kOwnToDo) && (kinds & 0x01))
            draw_mark_shape(p, TaskRecord::kKindToDo, inset, false);
        if ((m & show::kOwnEvent) && (kinds & 0x04))
            draw_mark_shape(p, TaskRecord::kKindEvent, inset, false);
    }
    p.restore();
}

void draw_notes_area(QPainter& p, const QRect& r, int spacing) {
    // A spacing of zero would divide by zero below and never advance the loop.
    const int s = std::max(1, spacing);
    if (r.height() <= 0 || r.width() <= 0) return;
    p.save();
    p.setPen(Qt::black);
    p.setFont(print_font(2 * s / 3));
    p.drawText(QRect(r.left() + 4, r.top(), r.width() - 4, s), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("Notes"));
    // The first multiple of s at or above the top, then every s below it.
    int y = r.top() >= 0 ? (r.top() / s) * s : -((-r.top() + s - 1) / s) * s;
    // Lines fall on multiples of the spacing, not at distances from the top: spacing 30 and top
    // 100 start from 90 and draw first at 120. A negative top needs its own rounding because
    // integer division goes toward zero: -50 starts from -60 and draws first at -30.
    for (y += s; y < r.bottom(); y += s) p.drawLine(r.left(), y, r.right(), y);
    p.restore();
}

}  // namespace varnola
