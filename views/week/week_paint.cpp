/*
 * Lays out and draws the week page, and finds the day under a point. week_box and week_day_at
 * share one division of the page, and paint_week fills each box with a heading, grid lines and the
 * entries of that day in the order load_week left them. The look and the filter come in through a
 * WeekPicture, which week_picture_of fills for the screen and render_week_picture then adapts for
 * a scaled page. paint_week also returns the texts it drew.
 */
#include "views/week/week_paint.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "dates/caldate.h"
#include "views/activity_load.h"
#include "views/month/month_paint.h"

namespace varnola {

// For 801 x 601, Thursday runs from x 400 to 800 because the right column ends at the area's edge
// and not at 2 * w. Saturday takes y 400 to 499 and Sunday 500 to 600, so Sunday also gets the
// pixel left over.
QRect week_box(const QRect& area, int day) {
    const int W = area.width(), H = area.height();
    const int w = W / 2, h = H / 3;
    // The last column and row take what the divisions leave over.
    const int col = day < 3 ? 0 : 1;
    const int row = day < 3 ? day : day == 3 ? 0 : day == 4 ? 1 : 2;
    const int left = area.left() + col * w;
    const int right = col == 0 ? area.left() + w : area.left() + W;
    int top = area.top() + row * h;
    int bottom = row < 2 ? top + h : area.top() + H;
    if (day == 5) bottom = top + h / 2;
    if (day == 6) top = top + h / 2;
    // A QRect made from two points includes both, hence the - 1; neighbouring boxes touch without
    // sharing a pixel.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

int week_day_at(const QRect& area, QPoint point) {
    const int W = area.width(), H = area.height();
    const int x = point.x() - area.left(), y = point.y() - area.top();
    // An area narrower than 2 or lower than 3 would give 0 here and a division by zero below.
    const int w = std::max(1, W / 2), h = std::max(1, H / 3);
    const int col = std::clamp(x / w, 0, 1);
    const int row = std::clamp(y / h, 0, 2);
    // Sunday's half begins where its box is drawn.
    if (col == 1 && row == 2) return y - 2 * h >= h / 2 ? 6 : 5;
    return row + 3 * col;
}

QString week_heading(CalDate day) {
    return QStringLiteral("%1, %2 %3,%4")
        .arg(QString::fromLatin1(day_name(day_of_week(day)).data()),
             QString::fromLatin1(month_name(day.month).data()))
        .arg(day.day)
        .arg(day.year);
}

QString week_entry_text(const WeekEntry& e, const RegionalSettings& regional) {
    // Tabs and line breaks of a description are shown as blanks, never as layout.
    QString description = QString::fromStdString(e.description);
    description.replace('\t', ' ').replace('\n', ' ').replace('\r', ' ');
    // The low four bits are compared as the kind, so the done mark, tested separately in
    // paint_week, does not get in the way.
    if ((e.type & 0x0F) != TaskRecord::kKindSchedule) return description;
    return QString::fromStdString(format_time(e.start_time, regional) + " - " +
                                  format_time(e.stop_time, regional)) +
           ' ' + description;
}

// The picture keeps only a pointer to the data, so the WeekData must outlive it and stay unchanged
// while it is painted.
WeekPicture week_picture_of(const ViewState& state, const WeekData& data) {
    WeekPicture w;
    w.data = &data;
    w.resource_filter = state.resource_filter;
    w.selection_start = state.selection_start;
    w.selection_end = state.selection_end;
    w.heading_font = state.look.week_day_of_week;
    w.heading_colour = state.look.week_day_of_week_colour;
    w.activities_font = state.look.week_activities;
    w.todo_colour = state.look.todo_colour;
    w.schedule_colour = state.look.schedule_colour;
    w.event_colour = state.look.event_colour;
    w.grid_colour = state.look.week_grid;
    w.background = state.look.week_background;
    w.regional = state.regional;
    return w;
}

namespace {

// The "more" mark: a small downward arrow.
constexpr int kMoreWidth = 9;
constexpr int kMoreHeight = 6;
void draw_more_mark(QPainter& p, QPoint at) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0));
    // The corners are 0,0 and 8,0 and the tip 4,5 from the given point: 9 pixels wide and 6 high.
    const QPoint tri[3] = {at, at + QPoint(kMoreWidth - 1, 0),
                           at + QPoint((kMoreWidth - 1) / 2, kMoreHeight - 1)};
    p.drawPolygon(tri, 3);
    p.restore();
}

}  // namespace

// Works through the days one by one, with top moving down as text is drawn. The entries are gone
// through again for each day, which is how a long Activity appears in several boxes.
QStringList paint_week(QPainter& p, const QRect& area, const WeekPicture& pic) {
    QStringList listed;
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QColor(0, 0, 0));
    // A pen line drawn by drawRect falls one pixel beyond the rectangle's width and height, so the
    // outer frame is made smaller to stay inside the area.
    p.drawRect(area.adjusted(0, 0, -1, -1));
    for (int d = 0; d < 7; ++d) p.drawRect(week_box(area, d));
    // Without data the empty grid is still drawn; the painter has to be restored on this way out
    // too.
    if (!pic.data) {
        p.restore();
        return listed;
    }
    QFont struck = pic.activities_font;
    struck.setStrikeOut(true);
    // At least 1, because the grid loop below steps by this height and would never end with 0.
    const int line_height =
        std::max(1, QFontMetrics(pic.activities_font, p.device()).boundingRect("X").height());
    for (int d = 0; d < 7; ++d) {
        const CalDate day = date_plus_days(pic.data->monday, d);
        const QString day_word = QString::fromLatin1(day_name(day_of_week(day)).data());
        const QRect box = week_box(area, d);
        QColor frame = pic.background;
        if (pic.selection_frames && day == pic.selection_start)
            frame = QColor(0, 255, 0);
        else if (pic.selection_frames && day == pic.selection_end)
            frame = QColor(255, 0, 0);
        // The frame is drawn on unselected days too, in the background colour. When start and end
        // are the same day the start is tested first, so it is green.
        p.setPen(frame);
        p.drawRect(box.adjusted(1, 1, -1, -1));

        const int left = box.left() + pic.margin, right = box.right() - pic.margin;
        const int bottom = box.bottom() - 2;
        int top = box.top() + 2;
        // A box with no room inside the margins gets no text and no more mark.
        if (right <= left || bottom <= top) continue;
        p.setPen(pic.heading_colour);
        top += wrap_text(p, pic.heading_font, week_heading(day),
                         QRect(QPoint(left, top), QPoint(right, bottom)), wrap_mode::kRight)
                   .height;
        p.setPen(pic.grid_colour);
        for (int y = top + line_height; y <= bottom; y += line_height)
            p.drawLine(left, y, right - 3, y);

        bool overflow = false;
        for (const WeekEntry& e : pic.data->entries) {
            if (!entry_on_day(e, day) || !(e.show_bits & pic.resource_filter)) continue;
            // Asks for more than one line of space before an entry is started. The break leaves
            // only this day's entries; the next box begins afresh.
            if (bottom - top <= line_height) {
                overflow = true;
                break;
            }
            const uint8_t kind = e.type & 0x0F;
            p.setPen(kind == TaskRecord::kKindToDo       ? pic.todo_colour
                     : kind == TaskRecord::kKindSchedule ? pic.schedule_colour
                                                         : pic.event_colour);
            const QString text =
                pic.entry_text ? pic.entry_text(e) : week_entry_text(e, pic.regional);
            const WrapResult r =
                wrap_text(p, (e.type & TaskRecord::kKindDone) ? struck : pic.activities_font, text,
                          QRect(QPoint(left, top), QPoint(right, bottom)), wrap_mode::kLeft);
            // An entry cut off at the bottom is listed with its full text as long as some of it
            // was drawn, and the mark follows.
            if (r.height > 0) listed << day_word + ": " + text;
            top += r.height;
            if (!r.all_drawn) {
                overflow = true;
                break;
            }
        }
        if (overflow) {
            listed << day_word + ": +";
            // Just under the last text, or moved up so that the arrow's 6 pixels still fit above
            // the bottom.
            const int y = std::min(top, bottom - kMoreHeight);
            if (!pic.text_more_mark && right - left >= kMoreWidth &&
                bottom - box.top() > kMoreHeight) {
                draw_more_mark(p, QPoint(left, y));
            } else {
                p.setPen(QColor(0, 0, 0));
                p.setFont(pic.activities_font);
                // Measured from the top of the box, not from the text position, so the sign has
                // room even when the text has filled the box.
                p.drawText(QRect(QPoint(left, box.top()), QPoint(right, bottom)),
                           Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("+"));
            }
        }
    }
    p.restore();
    return listed;
}

// The data and the picture that points to it both live until the end of this function. load_week
// sets the Monday before it opens anything, so the headings are right even if no entries were
// read.
void render_week_picture(QPainter& p, const QRect& target, const ViewState& state) {
    WeekData data;
    load_week(state, week_monday(state.current), false, data);
    WeekPicture pic = week_picture_of(state, data);
    pic.selection_frames = false;
    // Whole division gives 266 here and 111 for the Activities. These are units of the logical
    // page, so the text grows and shrinks with the target.
    pic.heading_font.setPixelSize(4000 / 15);
    pic.heading_font.setWeight(QFont::Bold);
    pic.activities_font.setPixelSize(4000 / 36);
    pic.activities_font.setWeight(QFont::Light);
    // Measured from the Activities font, so it must come after that font has its size and weight.
    pic.margin = std::max(1, QFontMetrics(pic.activities_font).averageCharWidth());
    p.save();
    // On a target 400 pixels wide, 10 page units make one pixel. The save and restore around it
    // give the caller its own mapping back.
    p.setWindow(0, 0, 4000, 4000);
    p.setViewport(target);
    paint_week(p, QRect(0, 0, 4000, 4000), pic);
    p.restore();
}

}  // namespace varnola
