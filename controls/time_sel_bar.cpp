/*
 * Draws a scale of 24 or 48 hours and lets the user drag a time span on it by either end or as a
 * whole. start_ and stop_ are minutes from midnight of start_date_, and stop_day_ keeps the day
 * the stop was given for, so minute 1440 can be the end of day 0 or the start of day 1. A change
 * of the span passes through choose_span, which picks the scale that x_of then uses for painting
 * and hit tests alike. A left press stores a base, and drag_to works out each position from it and
 * emits the signals; the setters for dates, times and minutes emit none. A new step size from the
 * right-click menu snaps the span and sends both ends.
 */
#include "controls/time_sel_bar.h"

#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "controls/look.h"
#include "dates/caldate.h"
#include "dates/clock_time.h"

namespace varnola {

namespace {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
constexpr int kHandle = 13;             // width of a handle
constexpr int kMiddleGrip = 5;          // half width of the middle grip
constexpr int kShortGrip = 6;          // width of the grips outside a short span's ends
constexpr int kNarrowSpan = 34;         // below this the handles are reached from the ends
constexpr long kMaxStop = 366L * 1440;  // a stop further than a year on is not a span

// Rounds down for negative values too, where plain division rounds towards zero: -7 by 5 gives -2,
// not -1. b must be positive.
int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

ClockTime time_of(int minute_of_day) {
    return ClockTime{0, uint8_t(minute_of_day % 60), uint8_t(minute_of_day / 60), 0};
}

CalDate clamped(CalDate d) {
    clamp_date(d);
    return d;
}

// Caps hour and minute separately, so the result is at most 1439.
int minute_of(ClockTime t) { return std::min<int>(t.hour, 23) * 60 + std::min<int>(t.minute, 59); }

}  // namespace

TimeSelBar::TimeSelBar(Style style, QWidget* parent) : QWidget(parent), style_(style) {
    setProperty("windowClass", "timeselbar");
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // over the handles.
    setMouseTracking(true);
    start_date_ = style == kWithDates ? CalDate{1, 1, 1993} : CalDate{15, 11, 1999};
    resize(480, 44);
}

ClockTime TimeSelBar::start_time() const { return time_of(start_); }

CalDate TimeSelBar::stop_date() const { return date_plus_days(start_date_, stop_ / 1440); }

// A stop of 1440 reads as 0:00, and stop_date is then one day after the start date.
ClockTime TimeSelBar::stop_time() const { return time_of(stop_ % 1440); }

void TimeSelBar::choose_span() {
    // A stop at exactly 1440 still fits the 24 hour scale. Later stops get 48 hours, and x_of
    // holds those beyond that at the right edge.
    span_hours_ = style_ == kWithDates && stop_ > 1440 ? 48 : 24;
    update();
}

void TimeSelBar::set_start_date(CalDate d) {
    // The stop keeps its own date and time; the duration follows.
    const CalDate stop_day = date_plus_days(start_date_, stop_day_);
    // Taken relative to stop_day_ and not modulo 1440, so a stop at the end of its day stays 1440.
    // Example: stop_ 3480 on day 2 is minute 600; with the start date one day later the day
    // becomes 1 and stop_ 2040.
    const int tod = stop_ - stop_day_ * 1440;
    start_date_ = clamped(d);
    place_stop(julian_day(stop_day) - julian_day(start_date_), tod);
}

void TimeSelBar::set_stop_date(CalDate d) {
    const int tod = stop_ - stop_day_ * 1440;
    place_stop(julian_day(clamped(d)) - julian_day(start_date_), tod);
}

// The stop is kept between the start and kMaxStop, so a day before the start date gives an empty
// span.
void TimeSelBar::place_stop(long day, int minute_of_day) {
    const long stop = std::clamp<long>(day * 1440 + minute_of_day, start_, kMaxStop);
    stop_ = int(stop);
    // The given day is kept if the stop was not moved by the clamp: day 0 with minute 1440 stays
    // day 0, where a division would say day 1.
    stop_day_ = int(stop == day * 1440 + minute_of_day ? day : stop / 1440);
    choose_span();
}

void TimeSelBar::set_start_time(ClockTime t) {
    start_ = minute_of(t);
    // A start set past the stop takes the stop along and leaves a span of no minutes.
    if (stop_ < start_) stop_ = start_, stop_day_ = stop_ / 1440;
    choose_span();
}

void TimeSelBar::set_stop_time(ClockTime t) {
    const int m = minute_of(t);
    if (style_ == kHoursOnly) {
        // The stop date follows the start date: 00:00 can only mean the end of the day.
        stop_ = std::max(start_, m == 0 ? 1440 : m);
        choose_span();
        return;
    }
    // With dates, 0:00 is the beginning of the stop's day: on day 0 with a start at 600 the stop
    // is raised to 600.
    place_stop(stop_day_, m);
}

// Both ends are held within one day. A stop of 1440 is stored as the end of day 0.
void TimeSelBar::set_minutes(int start, int stop) {
    start_ = std::clamp(start, 0, 1440);
    stop_ = std::clamp(stop, start_, 1440);
    stop_day_ = 0;
    choose_span();
}

int TimeSelBar::granularity_minutes() const {
    switch (gran_code_) {
        case kGran60:
            return 60;
        case kGran1:
            return 1;
        case kGran15:
            return 15;
        default:
            return 5;
    }
}

int TimeSelBar::granularity_code_from_setting(const QString& text) {
    const QString t = text.trimmed();
    if (t == "60") return kGran60;
    if (t == "1") return kGran1;
    if (t == "15") return kGran15;
    // Any other text, an empty one included, falls back to 5 minutes.
    return kGran5;
}

QString TimeSelBar::granularity_setting(int code) {
    switch (code) {
        case kGran60:
            return QStringLiteral("60");
        case kGran1:
            return QStringLiteral("1");
        case kGran15:
            return QStringLiteral("15");
        default:
            return QStringLiteral("5");
    }
}

// Steps of 5 and 15 round the way `direction` points: 62 with step 5 becomes 65 upwards and 60
// downwards. A step of 60 goes to the nearest hour whatever the sign, so 89 gives 60 and 90 gives
// 120. Direction 0 leaves the minute as it is.
int TimeSelBar::snap_minute(int minute, int granularity, int direction) {
    if (direction == 0 || granularity <= 1) return minute;
    if (granularity == 60) return floor_div(minute + 30, 60) * 60;
    if (direction > 0) return -floor_div(-minute, granularity) * granularity;
    return floor_div(minute, granularity) * granularity;
}

void TimeSelBar::set_granularity_code(int code) {
    // The test relies on kGran60 being the lowest code and kGran15 the highest. A code outside is
    // ignored and no signal is sent.
    if (code < kGran60 || code > kGran15) return;
    gran_code_ = code;
    // The start goes back and the stop forward, so the span still covers what it held.
    const int g = granularity_minutes();
    start_ = snap_minute(start_, g, -1);
    stop_ = snap_minute(stop_, g, +1);
    const int last = style_ == kHoursOnly ? 1440 : int(kMaxStop);
    // With dates the start must stay below 1440, because minute 1440 belongs to the next day while
    // start_date_ does not move.
    start_ = std::clamp(start_, 0, style_ == kHoursOnly ? 1440 : 1439);
    stop_ = std::clamp(stop_, start_, last);
    if (style_ == kWithDates) stop_day_ = stop_ / 1440;
    choose_span();
    // Both ends are sent even if snapping left them where they were.
    send_end(kStart);
    send_end(kStop);
}

// The two limits are not put in order: paintEvent draws no band when the end is not after the
// beginning.
void TimeSelBar::set_working_hours(int from_minute, int to_minute) {
    work_from_ = std::clamp(from_minute, 0, 1440);
    work_to_ = std::clamp(to_minute, 0, 1440);
    update();
}

void TimeSelBar::set_working_colour(const QColor& c) {
    working_colour_ = c;
    update();
}

TextMenu TimeSelBar::granularity_menu() {
    TextMenu m;
    struct Entry {
        const char* text;
        int code;
    } const entries[] = {{"1 Minute", kGran1},
                         {"5 Minutes", kGran5},
                         {"15 Minutes", kGran15},
                         {"60 Minutes", kGran60}};
    m.groups.emplace_back();
    for (const Entry& e : entries)
        m.groups[0].push_back(TextMenuItem::make(
            e.text, uint16_t(e.code), e.code == gran_code_ ? TextMenuItem::kChecked : 0));
    m.font = system_font();
    // The code doubles as the menu's command number. The lambda holds `this`, so the menu must not
    // be used after the bar is gone.
    m.owner = [this](int code) {
        set_granularity_code(code);
        emit granularity_chosen(granularity_minutes());
    };
    return m;
}

int TimeSelBar::x_of(int minute) const {
    const long long span = span_hours_ * 60LL;
    // On a bar 480 pixels wide, minute 600 lies at 200 on the 24 hour scale and at 100 on the 48
    // hour one. The end of the scale gives the width itself, one past the last column, which is
    // why the painting code limits tick positions to w - 1.
    return int(std::clamp<long long>(minute, 0, span) * width() / span);
}

int TimeSelBar::start_x() const { return x_of(start_); }
int TimeSelBar::stop_x() const { return x_of(stop_); }
int TimeSelBar::middle_x() const { return (start_x() + stop_x()) / 2; }

int TimeSelBar::bar_top() const { return QFontMetrics(system_font()).height() + 3; }
int TimeSelBar::bar_bottom() const { return height() - 8; }

// The order of drawing is the stacking order: working hours lie under the scale, and the span
// covers the ticks that reach into it.
void TimeSelBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width(), h = height();
    p.fillRect(rect(), kWhite);
    const int span_min = span_hours_ * 60;
    for (int day = 0; day * 1440 < span_min; ++day) {
        const int x1 = x_of(day * 1440 + work_from_), x2 = x_of(day * 1440 + work_to_);
        if (x2 > x1) p.fillRect(QRect(x1, 0, x2 - x1, h), working_colour_);
    }
    // Hour scale: the hour positions spread the width's remainder over the hours.
    const QFont font = system_font();
    p.setFont(font);
    const QFontMetrics fm(font);
    p.setPen(kBlack);
    // Doubling the step with the scale keeps the ticks equally dense: 5 pixels apart at a width of
    // 480 in both cases.
    const int minor = span_hours_ == 24 ? 15 : 30;
    for (int m = 0; m <= span_min; m += minor) {
        const int x = std::min(x_of(m), w - 1);
        if (m % 60) {
            p.drawLine(x, h - 5, x, h - 1);
            continue;
        }
        const int hour = m / 60;
        const int tick = hour % 3 == 0 ? 16 : 10;
        p.drawLine(x, h - tick, x, h - 1);
    }
    for (const HourLabel& label : hour_labels()) p.drawText(label.x, fm.ascent(), label.text);
    // The span.
    const int top = bar_top(), bottom = bar_bottom();
    if (bottom <= top) return;
    const int sx = start_x(), tx = stop_x();
    const int mid_y = (top + bottom) / 2;
    // Each triangle takes kHandle pixels, so this form needs more than 26 pixels to leave any grey
    // between them.
    if (tx - sx > 2 * kHandle) {
        p.fillRect(QRect(sx + kHandle, top, tx - sx - 2 * kHandle, bottom - top), kLightGrey);
        p.setRenderHint(QPainter::Antialiasing);
        QPolygonF start_tri{QPointF(sx, mid_y), QPointF(sx + kHandle, top),
                            QPointF(sx + kHandle, bottom)};
        p.setPen(kGreen);
        p.setBrush(kGreen);
        p.drawPolygon(start_tri);
        QPolygonF stop_tri{QPointF(tx, mid_y), QPointF(tx - kHandle, top),
                           QPointF(tx - kHandle, bottom)};
        p.setPen(kRed);
        p.setBrush(kRed);
        p.drawPolygon(stop_tri);
        const double mx = (sx + tx) / 2.0;
        QPolygonF diamond{QPointF(mx - 5, mid_y), QPointF(mx, top), QPointF(mx + 5, mid_y),
                          QPointF(mx, bottom)};
        p.setPen(kDarkGrey);
        p.setBrush(kWhite);
        p.drawPolygon(diamond);
    } else {
        // At least one pixel is filled, so a span of no minutes can still be seen.
        p.fillRect(QRect(sx, top, std::max(1, tx - sx), bottom - top), kLightGrey);
        // Small grips outside the ends keep the two handles apart however short the span
        // (a span of no minutes included): green pointing left, red pointing right.
        p.setPen(kGreen);
        p.setBrush(kGreen);
        p.drawPolygon(QPolygonF{QPointF(sx - kShortGrip, mid_y), QPointF(sx, top),
                                QPointF(sx, bottom)});
        p.setPen(kRed);
        p.setBrush(kRed);
        p.drawPolygon(QPolygonF{QPointF(tx + kShortGrip, mid_y), QPointF(tx, top),
                                QPointF(tx, bottom)});
        p.setPen(kGreen);
        p.drawLine(sx, top, sx, bottom);
        p.setPen(kRed);
        p.drawLine(tx, top, tx, bottom);
    }
}

std::vector<TimeSelBar::HourLabel> TimeSelBar::hour_labels() const {
    const QFontMetrics fm(system_font());
    const int w = width();
    constexpr int kGap = 4;  // pixels kept clear between two labels
    std::vector<HourLabel> labels;
    for (int hour = 0; hour <= span_hours_; hour += 3) {
        const int h12 = hour % 12 == 0 ? 12 : hour % 12;
        const char ampm = hour % 24 < 12 ? 'A' : 'P';
        HourLabel label{QString::asprintf("%d%c", h12, ampm), 0, 0};
        label.width = fm.horizontalAdvance(label.text);
        const int x = std::min(x_of(hour * 60), w - 1);
        // The first label starts at the left edge and the last ends at the right edge so neither
        // is cut off; those between are centred on their tick.
        label.x = hour == 0 ? 0 : hour == span_hours_ ? w - label.width : x - label.width / 2;
        const bool last = hour == span_hours_;
        // The last label ends the scale: a neighbour it would touch gives way to it, but
        // never the first one.
        while (last && labels.size() > 1 &&
               labels.back().x + labels.back().width + kGap > label.x)
            labels.pop_back();
        // This also drops the last label when only the first is left and still in its way.
        if (!labels.empty() && labels.back().x + labels.back().width + kGap > label.x) continue;
        labels.push_back(label);
    }
    return labels;
}

void TimeSelBar::mousePressEvent(QMouseEvent* e) {
    const int x = int(e->position().x());
    if (e->button() == Qt::RightButton) {
        TextMenu m = granularity_menu();
        m.pos = e->globalPosition().toPoint();
        show_text_menu(m);
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    const int sx = start_x(), tx = stop_x(), mx = middle_x();
    if (tx - sx >= kNarrowSpan) {
        // With ends at 100 and 200 the middle is 150: 145 to 155 takes the whole span, anything
        // left of that the start and anything right of it the stop.
        drag_ = x < mx - kMiddleGrip    ? kStartHandle
                : x <= mx + kMiddleGrip ? kWholeSpan
                                        : kStopHandle;
    } else {
        // Where the two ends' reaches overlap (a span under 26 pixels), the nearer end wins,
        // so the stop of a very short span can be taken as well as its start.
        const bool near_start = x <= sx + kHandle, near_stop = x >= tx - kHandle;
        // With ends at 100 and 120 the reaches overlap from 107 to 113, and x up to 110 takes the
        // start. With ends at 100 and 130 they do not meet, and 114 to 116 moves the whole span.
        drag_ = near_start && near_stop ? (2 * x <= sx + tx ? kStartHandle : kStopHandle)
                : near_start            ? kStartHandle
                : near_stop             ? kStopHandle
                                        : kWholeSpan;
    }
    // Movement is measured from the press and not from the last move, so rounding to the step does
    // not add up during a drag.
    press_x_ = x;
    press_start_ = start_;
    press_stop_ = stop_;
    grabMouse();
}

void TimeSelBar::mouseMoveEvent(QMouseEvent* e) {
    const int x = int(e->position().x());
    if (drag_ != kNone) {
        drag_to(x);
        return;
    }
    const int y = int(e->position().y());
    const int sx = start_x(), tx = stop_x(), mx = middle_x();
    const bool in_bar = y >= bar_top() && y <= bar_bottom();
    // A span drawn without its diamond is taken by its ends and their grips only.
    const bool short_span = tx - sx <= 2 * kHandle;
    const int grip = short_span ? kShortGrip : 0;
    if (in_bar && !short_span && std::abs(x - mx) <= kMiddleGrip)
        setCursor(Qt::CrossCursor);
    else if (in_bar && ((x >= sx - grip && x <= sx + kHandle) ||
                        (x <= tx + grip && x >= tx - kHandle)))
        setCursor(Qt::SizeHorCursor);
    else
        setCursor(Qt::ArrowCursor);
}

void TimeSelBar::mouseReleaseEvent(QMouseEvent* e) {
    // The last move placed the span: after a change of scale the pointer was moved onto
    // the handle, so the release position may be one from before that move.
    if (e->button() != Qt::LeftButton || drag_ == kNone) return;
    drag_ = kNone;
    releaseMouse();
    setCursor(Qt::ArrowCursor);
}

void TimeSelBar::drag_to(int x) {
    // A bar with no width has no scale: nothing can be dragged.
    if (width() <= 0) return;
    const long long span_min = span_hours_ * 60LL;
    // At 480 pixels for 24 hours, 10 pixels are 30 minutes. The product is formed in long long
    // before the division.
    const int moved = int((x - press_x_) * span_min / width());
    // Snapping follows the movement: from 600 with step 15, 3 minutes to the right already gives
    // 615. Back at the press position the direction is 0 and the original, perhaps unsnapped,
    // minute returns.
    const int dir = moved > 0 ? 1 : moved < 0 ? -1 : 0;
    const int g = granularity_minutes();
    // A stop already beyond two days is not pulled back when touched, but it cannot be dragged
    // further out.
    const int stop_limit = style_ == kHoursOnly ? 1440 : std::max(2 * 1440, press_stop_);
    const int start_limit = style_ == kHoursOnly ? 1440 : 1439;
    const int old_start = start_, old_stop = stop_;
    const CalDate old_stop_date = stop_date();
    int s = start_, t = stop_;
    switch (drag_) {
        case kStartHandle:
            s = std::clamp(snap_minute(press_start_ + moved, g, dir), 0, start_limit);
            // Compared with the stop at the press, so pushing can be undone within the drag: with
            // a stop at 660, a start dragged to 700 takes it to 700, and going back to 640 returns
            // it to 660.
            t = std::max(press_stop_, s);  // pushed along when passed
            break;
        case kStopHandle:
            t = std::clamp(snap_minute(press_stop_ + moved, g, dir), 0, stop_limit);
            s = std::min(press_start_, t);
            break;
        case kWholeSpan: {
            const int len = press_stop_ - press_start_;
            // Only the start is snapped and the stop follows at the old length. The limit leaves
            // room for that length: 120 minutes within one day allow a start up to 1320.
            s = snap_minute(press_start_ + moved, g, dir);
            s = std::clamp(s, 0, std::max(0, std::min(start_limit, stop_limit - len)));
            t = s + len;
            break;
        }
        case kNone:
            return;
    }
    // Pointer moves that stay within the same step end here, without signals or a repaint.
    if (s == old_start && t == old_stop) return;
    start_ = s;
    stop_ = t;
    if (style_ == kWithDates) stop_day_ = stop_ / 1440;
    const int old_span = span_hours_;
    choose_span();
    if (span_hours_ != old_span) {
        // The scale changed under the pointer: put the pointer on the dragged handle and
        // measure further movement from there.
        const int hx = drag_ == kStartHandle  ? start_x()
                       : drag_ == kStopHandle ? stop_x()
                                              : middle_x();
        // Example: at width 480 a stop dragged to 1445 switches to 48 hours and its handle jumps
        // to x 240. A move event at the new place then measures 0 from the reset base and changes
        // nothing.
        QCursor::setPos(mapToGlobal(QPoint(hx, height() / 2)));
        press_x_ = hx;
        press_start_ = start_;
        press_stop_ = stop_;
    }
    if (start_ != old_start) send_end(kStart);
    if (stop_ != old_stop) {
        // During a drag the stop's date goes out only when it changed, and before the time, so a
        // listener has the right day when the time arrives.
        if (!(stop_date() == old_stop_date)) {
            emit stop_date_changed(stop_date());
            emit notify(kNotifyDate, kStop, date_value(stop_date()));
        }
        emit stop_time_changed(stop_time());
        emit notify(kNotifyTime, kStop, time_value(stop_time()));
    }
    // Follows the signals of the single ends, so listeners hear of the finished step last.
    emit span_stepped(stop_time());
    emit notify(kNotifySpan, kStop, time_value(stop_time()));
    update();
}

// Each value goes out twice, as a typed signal and through notify, with the date before the time.
void TimeSelBar::send_end(End end) {
    if (end == kStart) {
        emit start_date_changed(start_date_);
        emit notify(kNotifyDate, kStart, date_value(start_date_));
        emit start_time_changed(start_time());
        emit notify(kNotifyTime, kStart, time_value(start_time()));
    } else {
        emit stop_date_changed(stop_date());
        emit notify(kNotifyDate, kStop, date_value(stop_date()));
        emit stop_time_changed(stop_time());
        emit notify(kNotifyTime, kStop, time_value(stop_time()));
    }
}

}  // namespace varnola
