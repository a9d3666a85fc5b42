/*
 * Keeps a time as a 12-hour number pair plus the AM/PM button's state, and turns it into a 24-hour
 * ClockTime on reading. hour_ and minute_ may be out of range while the user types, so reads go
 * through read_hour() and read_minute(). Leaving a field or stepping brings the numbers into
 * range, rewrites both edits and then notifies, so that receivers see the corrected time.
 * set_time() replaces the same state without notifying.
 */
#include "controls/time_wnd.h"

#include <QEvent>
#include <QPainter>

#include "controls/look.h"

namespace varnola {

AmPmButton::AmPmButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
}

void AmPmButton::set_pm(bool pm) {
    pm_ = pm;
    update();
}

// The four pictures: a bold A or P over a small M, shifted and sunken while pressed.
void AmPmButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kLightGrey);
    const bool down = isDown();
    const QRect r = rect().adjusted(0, 0, -1, -1);
    if (down)
        draw_sunken_edge(p, r);
    else
        draw_raised_edge(p, r);
    const int off = down ? 1 : 0;
    QFont f(QStringLiteral("Helvetica"));
    f.setStyleHint(QFont::SansSerif);
    f.setBold(true);
    // Qt needs a font size above zero, hence the floor of 5 for a very low button. At height 20
    // each letter gets 9 pixels and the pair starts at 1.
    const int half = std::max(5, height() / 2 - 1);
    f.setPixelSize(half);
    p.setFont(f);
    p.setPen(isEnabled() ? kBlack : kDarkGrey);
    const int top = (height() - 2 * half) / 2 + off;
    p.drawText(QRect(off, top, width(), half), Qt::AlignCenter,
               pm_ ? QStringLiteral("P") : QStringLiteral("A"));
    p.drawText(QRect(off, top + half, width(), half), Qt::AlignCenter, QStringLiteral("M"));
    if (hasFocus()) {
        p.setPen(kDarkGrey);
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(2, 2, -3, -3));
    }
}

TimeWnd::TimeWnd(QWidget* parent) : FieldGroup(parent) {
    setProperty("windowClass", "TimeWnd");
    hour_edit_ = make_edit(kHour);
    separator_ = new QLabel(QStringLiteral(":"), this);
    separator_->setObjectName(QString::number(kSeparator));
    separator_->setAlignment(Qt::AlignCenter);
    minute_edit_ = make_edit(kMinute);
    spin_ = new Spin(this);
    spin_->setObjectName(QString::number(kSpin));
    am_pm_ = new AmPmButton(this);
    add_field(am_pm_, kAmPm);
    connect(hour_edit_, &QLineEdit::textEdited, this,
            [this](const QString& t) { typed(kHour, t); });
    connect(minute_edit_, &QLineEdit::textEdited, this,
            [this](const QString& t) { typed(kMinute, t); });
    connect(spin_, &Spin::stepped, this, [this](int code, Qt::KeyboardModifiers mods) {
        step(code == Spin::kUp ? 1 : -1, mods & Qt::ShiftModifier);
    });
    connect(am_pm_, &QAbstractButton::clicked, this, [this] {
        // The flip comes first because send() and time() read the button's state.
        am_pm_->set_pm(!am_pm_->pm());
        send(kNotifyStepped);
        send(kNotifyChanged);
        send(kNotifyAmPm);
        emit time_completed(time());
    });
    setMinimumSize(60, 20);
    resize(80, 24);
    // Has to follow the creation of both edits and the button, which it writes to. The fields run
    // seconds, minute, hour, so this is 9:00 AM.
    set_time(ClockTime{0, 0, 9, 0});
}

// Folds without changing hour_: 15 reads as 3, while 0 and 24 read as 1.
int TimeWnd::read_hour() const {
    if (hour_ > 12) return hour_ % 12 == 0 ? 1 : hour_ % 12;
    return hour_ < 1 ? 1 : hour_;
}

// Folds a minute above 59 as field_left() does, so 75 reads as 16 both during typing and after the
// field is left.
int TimeWnd::read_minute() const {
    if (minute_ > 59) return minute_ % 59;
    return minute_ < 0 ? 0 : minute_;
}

// 12 counts as 0 before PM adds 12: 12:30 AM gives hour 0, 12:30 PM gives 12 and 3:00 PM gives 15.
ClockTime TimeWnd::time() const {
    const int h12 = read_hour();
    int h = h12 == 12 ? 0 : h12;
    if (am_pm_->pm()) h += 12;
    return ClockTime{uint8_t(seconds_), uint8_t(read_minute()), uint8_t(h), 0};
}

uint32_t TimeWnd::time_value() const {
    const ClockTime t = time();
    return uint32_t(t.hour) << 16 | uint32_t(t.minute) << 8 | t.seconds;
}

// Hour 0 becomes 12 AM, 15 becomes 3 PM and 24 wraps to 12 AM. Minutes and seconds above 59 stop
// at 59 instead of wrapping.
void TimeWnd::set_time(ClockTime t) {
    const int h = t.hour % 24;
    am_pm_->set_pm(h >= 12);
    hour_ = h % 12 == 0 ? 12 : h % 12;
    minute_ = std::min<int>(t.minute, 59);
    seconds_ = std::min<int>(t.seconds, 59);
    rewrite();
}

void TimeWnd::set_time_value(uint32_t v) {
    set_time(ClockTime{uint8_t(v & 0xFF), uint8_t(v >> 8 & 0xFF), uint8_t(v >> 16 & 0xFF), 0});
}

void TimeWnd::set_separator(const QString& s) { separator_->setText(s); }

// setText() does not emit textEdited, so rewriting never calls typed() again.
void TimeWnd::rewrite() {
    hour_edit_->setText(QString::asprintf("%2d", hour_));
    minute_edit_->setText(QString::asprintf("%02d", minute_));
}

void TimeWnd::typed(int id, const QString& text) {
    const int n = typed_number(text);
    if (id == kHour) {
        // Only the stored number is folded here. The edit keeps showing 15 while hour_ is 3, and
        // AM/PM stays as it was.
        hour_ = n >= 13 ? n % 12 : n;
    } else {
        minute_ = n;
        // Two digits finish the minute: "05" completes the time, a lone "5" waits until the field
        // is left.
        if (text.trimmed().size() == 2 && n <= 59) emit time_completed(time());
    }
}

void TimeWnd::field_left(int id) {
    if (id == kAmPm) {
        send(kNotifyAmPm);
        if (focus_leaves_control()) emit time_completed(time());
        return;
    }
    // The check reads the field's text: a typed 13 is already stored as 1 but still beeps.
    if (id == kHour) {
        const int n = typed_number(hour_edit_->text());
        if (n > 12) {
            beep();
            // 15 leaves 3; 24 has remainder 0 and is raised to 1, the same result as read_hour().
            hour_ = std::max(1, n % 12);
        } else if (n < 1) {
            beep();
            hour_ = 1;
        }
    } else {
        const int n = typed_number(minute_edit_->text());
        if (n > 59) beep(), minute_ = n % 59;
    }
    rewrite();
    send(kNotifyChanged);
    if (focus_leaves_control()) emit time_completed(time());
}

void TimeWnd::step(int delta, bool no_carry) {
    // Brings half-typed numbers into range first, since the wrap tests below expect to start from
    // 1..12 and 0..59. If neither the hour nor the minute was focused last, nothing moves but the
    // notifications still go out.
    hour_ = read_hour();
    minute_ = read_minute();
    int hour_step = 0;
    if (last_focused() == kMinute) {
        minute_ += delta;
        if (minute_ > 59) {
            minute_ = 0;
            if (!no_carry) hour_step = 1;
        } else if (minute_ < 0) {
            minute_ = 59;
            if (!no_carry) hour_step = -1;
        }
    } else if (last_focused() == kHour) {
        hour_step = delta;
    }
    if (hour_step) {
        const int from = hour_;
        hour_ += hour_step;
        if (hour_ > 12) hour_ = 1;
        if (hour_ < 1) hour_ = 12;
        // Noon and midnight lie between 11 and 12, so crossing there in either direction flips
        // AM/PM: 11:59 AM plus a minute is 12:00 PM. Going from 12 to 1 does not flip.
        if ((from == 11 && hour_ == 12) || (from == 12 && hour_ == 11))
            am_pm_->set_pm(!am_pm_->pm());
    }
    rewrite();
    send(kNotifyStepped);
    send(kNotifyChanged);
    emit time_completed(time());
}

void TimeWnd::send(int message) {
    const ClockTime t = time();
    if (message == kNotifyStepped) emit time_stepped(t);
    if (message == kNotifyChanged) emit time_changed(t);
    if (message == kNotifyAmPm) emit am_pm_done(t);
    emit notify(message, objectName().toInt(), time_value());
}

void TimeWnd::resizeEvent(QResizeEvent*) {
    const int cx = width(), cy = height();
    // 35 is the fixed part: two margins of 2, the separator's 7, and 12 each for spinner and
    // button. At width 80 each edit gets 22.
    const int w = (cx - 35) / 2;
    const int h = cy - 4;
    hour_edit_->setGeometry(2, 2, w, h);
    separator_->setGeometry(w + 2, 2, 7, h);
    minute_edit_->setGeometry(w + 9, 2, w, h);
    spin_->setGeometry(2 * w + 9, 2, 12, h);
    am_pm_->setGeometry(2 * w + 21, 2, 12, h);
}

}  // namespace varnola
