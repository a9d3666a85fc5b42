/*
 * Prints a date range as pages of three panels: To-Dos on the left, Schedules on the right, small
 * calendars between them on the first page and Notes lines there on later ones. run() loads the
 * range month by month, sorts each day's entries into the two lists and hands them to day(), which
 * measures before it draws. Both side panels share the page, so a break that one needs moves the
 * other on as well; y_ and fresh_ keep track of each. begin_page() must come before any drawing,
 * because it sets the panel rectangles.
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
#include "views/month/month_data.h"
#include "views/month/month_paint.h"

namespace varnola {

namespace {

constexpr QRgb kYellow = 0xFFFFFF00;

struct Line {
    QString text;
    bool done = false;
};

class TriFold {
  public:
    TriFold(PrintTarget& target, const PrintSettings& s, const PrintContext& c)
        : target_(target), s_(s), c_(c), th_(printer_text_height()) {
        header_font_ = print_font(std::max(1, th_ - 4), QFont::Bold);
        title_font_ = print_font(5 * th_ / 3, QFont::Bold);
        list_font_ = print_font(th_, QFont::Normal);
        done_font_ = list_font_;
        done_font_.setStrikeOut(true);
    }

    // Starts a page: stamp, border, panel outlines. Returns its painter.
    QPainter& begin_page() {
        QPainter& p = target_.painter();
        body_ = begin_page_body(p, target_.page_rect(), s_.format_flags, c_.clock(),
                                c_.state->regional);
        const int W = body_.width();
        // With W = 3000, a is 1000, width 930 and gap 30. From left edge 0 the panels then cover 0
        // to 915, 945 to 2054 and 2084 to 2999, so the middle one is the widest.
        const int a = W / 3;
        const int width = a - a * 14 / 200;
        const int gap = int(W * 0.01);
        const int top = body_.top(), bottom = body_.bottom();
        left_ = QRect(QPoint(body_.left(), top), QPoint(body_.left() + width - gap / 2, bottom));
        middle_ = QRect(QPoint(body_.left() + width + gap / 2, top),
                        QPoint(body_.right() - width - gap / 2, bottom));
        right_ = QRect(QPoint(body_.right() - width + gap / 2, top), QPoint(body_.right(), bottom));
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        for (const QRect& r : {left_, middle_, right_}) p.drawRect(r);
        return p;
    }

    // Fills both side panels' free space with Notes lines and goes on at the top of a new
    // page, whose middle panel is one Notes area.
    bool new_page() {
        QPainter& p = target_.painter();
        // The break takes both panels along, even if only one is full, so both get their Notes
        // first.
        notes_below(p, left_, y_[0]);
        notes_below(p, right_, y_[1]);
        if (!target_.end_page()) return false;
        QPainter& q = begin_page();
        draw_notes_area(q, middle_.adjusted(2, 2, -2, -2), body_.height() / 50);
        y_[0] = y_[1] = left_.top() + 4;
        fresh_[0] = fresh_[1] = true;
        return true;
    }

    void notes_below(QPainter& p, const QRect& panel, int y) {
        if (panel.bottom() - y > 8)
            draw_notes_area(
                p, QRect(QPoint(panel.left() + 2, y + 2), panel.bottomRight() - QPoint(2, 2)),
                body_.height() / 50);
    }

    // Height of the wrapped line at this width. The rectangle is made so tall that the panel's end
    // cannot cut the result short.
    int measure(QPainter& p, const Line& l, int width) {
        return wrap_text(p, l.done ? done_font_ : list_font_, l.text, QRect(0, 0, width, 1 << 28),
                         wrap_mode::kLeft | wrap_mode::kMeasure)
            .height;
    }

    // One day's lines in side panel i (0 left, 1 right). False when the job stopped.
    bool day(int i, CalDate date, const std::vector<Line>& lines) {
        // A day without entries gets no header; true lets the job go on.
        if (lines.empty()) return true;
        const int header_h = th_ + 4 + i;
        // The panel is looked up at each call, since new_page() sets new rectangles while this day
        // is still being drawn.
        auto panel = [&]() -> const QRect& { return i == 0 ? left_ : right_; };
        auto text_rect = [&](int y) {
            return QRect(QPoint(panel().left() + 8, y),
                         QPoint(panel().right() - 8, panel().bottom() - 2));
        };
        {
            QPainter& p = target_.painter();
            int need = th_ + header_h;
            for (const Line& l : lines) need += measure(p, l, text_rect(0).width());
            // A day that does not fit as a whole starts on a new page, unless the panel is still
            // unused: then it starts here and is split between lines. new_page() comes last in the
            // test, as it ends the page when called.
            if (y_[i] + need > panel().bottom() && !fresh_[i] && !new_page()) return false;
        }
        auto header = [&] {
            QPainter& p = target_.painter();
            const QRect box(
                QPoint(panel().left() + 1, y_[i]),
                QPoint(panel().right() - 1, std::min(panel().bottom(), y_[i] + header_h - 1)));
            p.fillRect(box, QColor::fromRgb(kYellow));
            p.setPen(Qt::black);
            p.setFont(header_font_);
            p.drawText(box.adjusted(8, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       print_day_title(date));
            y_[i] += header_h + 2;
        };
        header();
        bool only_header = true;  // nothing but the day's header on this page yet
        for (const Line& l : lines) {
            QPainter& p = target_.painter();
            const int h = measure(p, l, text_rect(0).width());
            // The exception is for a line that does not fit even under the first header of an
            // unused panel. Without it the page would go out with a header and nothing below.
            if (y_[i] + h > panel().bottom() - 2 && !(only_header && fresh_[i])) {
                // The day goes on at the top of the next page, under its header again.
                if (!new_page()) return false;
                header();
                only_header = true;
            }
            QPainter& q = target_.painter();
            q.setPen(Qt::black);
            // A line taller than a whole panel is drawn as far as it goes.
            const WrapResult r = wrap_text(q, l.done ? done_font_ : list_font_, l.text,
                                           text_rect(y_[i]), wrap_mode::kLeft);
            // Kept within the panel, so that after an overlong line the next one finds no room and
            // turns the page.
            y_[i] = std::min(panel().bottom() - 2, y_[i] + std::max(r.height, h));
            only_header = false;
        }
        y_[i] += th_ / 2;
        // Cleared only here, because a new_page() in the loop above sets it to true again.
        fresh_[i] = false;
        return true;
    }

    LayoutResult run() {
        LayoutResult result;
        const ViewState own = own_print_state(*c_.state);
        CalDate start = s_.start, stop = s_.stop;
        if (date_value(stop) < date_value(start)) std::swap(start, stop);
        // Both end months count: November 1993 to February 1994 is 12 + 2 - 11 + 1 = 4.
        const long long months =
            (long long)(stop.year - start.year) * 12 + stop.month - start.month + 1;

        QPainter& p = begin_page();
        const bool landscape = target_.page_rect().height() < target_.page_rect().width();
        const int n = landscape ? 3 : 6;
        // One step for each small calendar and one for each month loaded.
        MeterSteps meter(target_, months + n);

        // The middle panel: n small calendars from the start month on.
        const int cal_h = middle_.height() / n;
        int m = start.month, y = start.year;
        for (int k = 0; k < n; ++k) {
            const QRect cell(middle_.left() + 2, middle_.top() + k * cal_h, middle_.width() - 4,
                             cal_h);
            p.setPen(Qt::black);
            if (k > 0) p.drawLine(middle_.left(), cell.top(), middle_.right(), cell.top());
            draw_small_month(p, m, y, small_month::kShortCaptions, cell.adjusted(0, 4, 0, 0),
                             c_.state->look);
            if (++m > 12) {
                m = 1;
                ++y;
            }
            meter.step();
        }

        // The side panels' titles.
        const bool names = s_.format_flags & print_flag::kResourceName;
        const QString who = qstr(c_.user_name);
        const QString todo_title =
            names ? QStringLiteral("To-Do List for %1").arg(who) : QStringLiteral("To-Do List");
        const QString schedule_title =
            names ? QStringLiteral("Schedules for %1").arg(who) : QStringLiteral("Schedules");
        p.setPen(Qt::black);
        wrap_text(p, title_font_, todo_title, left_.adjusted(8, th_ / 2, -8, 0),
                  wrap_mode::kCentre);
        wrap_text(p, title_font_, schedule_title, right_.adjusted(8, th_ / 2, -8, 0),
                  wrap_mode::kCentre);
        // The lists start lower here than on later pages, where new_page() sets the top plus 4,
        // because only the first page has titles.
        y_[0] = y_[1] = left_.top() + 5 * th_;
        fresh_[0] = fresh_[1] = true;

        m = start.month;
        y = start.year;
        for (long long i = 0; i < months; ++i) {
            MonthViewData data;
            data.type_mask =
                uint8_t(print_kind::kToDos | print_kind::kSchedules | TaskRecord::kKindDone);
            data.max_entries = 0;
            // A failed load that still brought entries is printed. With none, the listing stops
            // with a warning, but the page is finished below and the job can still count as
            // completed.
            if (!load_month(own, m, y, data) && data.entries.empty()) {
                result.warning = load_string(2052);
                break;
            }
            meter.step();
            // Only the end months are cut: 20 May to 10 June gives 20 to 31 in May and 1 to 10 in
            // June.
            const int first_day = (m == start.month && y == start.year) ? start.day : 1;
            const int last_day = (m == stop.month && y == stop.year)
                                     ? std::min<int>(stop.day, days_in_month(m, y))
                                     : days_in_month(m, y);
            for (int d = first_day; d <= last_day; ++d) {
                std::vector<Line> todos, schedules;
                for (const MonthEntry& e : data.entries) {
                    if (e.date.day != d || e.date.month != m || e.date.year != y) continue;
                    QString text = qstr(e.description);
                    // Line breaks and tabs in a description become blanks, so each entry is one
                    // run of text for the wrapper.
                    text.replace('\t', ' ').replace('\n', ' ').replace('\r', ' ');
                    const bool done = e.type & TaskRecord::kKindDone;
                    const std::string from = format_time(e.start_time, c_.state->regional);
                    // Only the low four bits are compared, so flags above them do not hide an
                    // entry; other kinds are dropped.
                    if ((e.type & 0x0F) == TaskRecord::kKindToDo)
                        todos.push_back({qstr(from) + " : " + text, done});
                    else if ((e.type & 0x0F) == TaskRecord::kKindSchedule)
                        schedules.push_back(
                            {qstr(from + " : " + format_time(e.stop_time, c_.state->regional)) +
                                 ' ' + text,
                             done});
                }
                const CalDate date{uint8_t(d), uint8_t(m), int16_t(y)};
                // The To-Dos go first; a page they turn also moves the Schedules panel, so the
                // day's Schedules start no earlier than the page its To-Dos end on. False means
                // end_page() refused, and the result stays incomplete.
                if (!day(0, date, todos) || !day(1, date, schedules)) return result;
            }
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }

        // Room left over at the end becomes Notes.
        QPainter& last = target_.painter();
        // Here Notes need more than 15 % of the body's height, 450 units of 3000; a page turned by
        // new_page() fills a gap of more than 8.
        const int room = int(0.15 * body_.height());
        if (left_.bottom() - y_[0] > room) notes_below(last, left_, y_[0]);
        if (right_.bottom() - y_[1] > room) notes_below(last, right_, y_[1]);
        if (!target_.end_page()) return result;
        result.completed = true;
        return result;
    }

  private:
    PrintTarget& target_;
    const PrintSettings& s_;
    const PrintContext& c_;
    int th_;
    QFont header_font_, title_font_, list_font_, done_font_;
    QRect body_, left_, middle_, right_;
    int y_[2] = {0, 0};
    bool fresh_[2] = {true, true};  // nothing listed in the panel on this page yet
};

}  // namespace

LayoutResult print_trifold_layout(PrintTarget& target, const PrintSettings& s,
                                  const PrintContext& c) {
    return TriFold(target, s, c).run();
}

}  // namespace varnola
