/*
 * Keeps a date behind three two-digit edits and a spinner. Typing stores the raw number in date_
 * at once, unchecked; leaving a field brings the date into range, rewrites the text and reports
 * it. A spinner step starts from the date in range, changes the part last focused and reports the
 * result. date() returns a corrected copy at any moment, while typed_date() shows what was really
 * entered.
 */
#include "controls/date_wnd.h"

#include "dates/caldate.h"

namespace varnola {

namespace {

CalDate clamped(CalDate d) {
    clamp_date(d);
    return d;
}

QString two(int n) { return QString::asprintf("%02d", n); }

// Padding to four digits first makes 1993 give "93" and 2005 give "05".
QString year_digits(int year) { return QString::asprintf("%04d", year).right(2); }

QLabel* make_slash(QWidget* parent, int id) {
    auto* l = new QLabel(QStringLiteral("/"), parent);
    l->setObjectName(QString::number(id));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

}  // namespace

DateWnd::DateWnd(QWidget* parent) : FieldGroup(parent) {
    setProperty("windowClass", "DateWnd");
    // The first edit made takes the control's focus and is the initial target of the spinner, so
    // the month must come first.
    month_ = make_edit(kMonth);
    slash1_ = make_slash(this, kSlash1);
    day_ = make_edit(kDay);
    slash2_ = make_slash(this, kSlash2);
    year_ = make_edit(kYear);
    // Not registered as a field, so last_focused() keeps naming an edit for step() to act on.
    spin_ = new Spin(this);
    spin_->setObjectName(QString::number(kSpin));
    connect(month_, &QLineEdit::textEdited, this, [this](const QString& t) { typed(kMonth, t); });
    connect(day_, &QLineEdit::textEdited, this, [this](const QString& t) { typed(kDay, t); });
    connect(year_, &QLineEdit::textEdited, this, [this](const QString& t) { typed(kYear, t); });
    connect(spin_, &Spin::stepped, this, [this](int code, Qt::KeyboardModifiers mods) {
        step(code == Spin::kUp ? 1 : -1, mods & Qt::ShiftModifier);
    });
    setMinimumSize(70, 20);
    resize(90, 24);
    set_date(CalDate{1, 1, 1993});
}

CalDate DateWnd::date() const { return clamped(date_); }

int DateWnd::empty_field() const {
    // The edits accept spaces, so a field with only blanks counts as empty. The object name is the
    // field's id, set when the edit was made.
    for (QLineEdit* e : {month_, day_, year_})
        if (e->text().trimmed().isEmpty()) return e->objectName().toInt();
    return 0;
}

QString DateWnd::shown_text() const {
    QStringList parts;
    for (QLineEdit* e : {month_, day_, year_}) {
        const QString t = e->text().trimmed();
        parts << (t.isEmpty() ? QStringLiteral("__") : t);
    }
    return parts.join('/');
}

void DateWnd::focus_part(int id) {
    for (QLineEdit* e : {month_, day_, year_}) {
        if (e->objectName().toInt() != id) continue;
        e->setFocus(Qt::OtherFocusReason);
        e->selectAll();
    }
}

uint32_t DateWnd::date_value() const { return varnola::date_value(date()); }

void DateWnd::set_date(CalDate d) {
    date_ = clamped(d);
    rewrite_all();
}

void DateWnd::set_date_value(uint32_t v) { set_date(date_from_value(v)); }

// setText does not emit textEdited, so this never comes back through typed() and a date set by
// code is not taken for typing.
void DateWnd::rewrite_all() {
    month_->setText(two(date_.month));
    day_->setText(two(date_.day));
    year_->setText(year_digits(date_.year));
}

void DateWnd::typed(int id, const QString& text) {
    const int n = typed_number(text);
    switch (id) {
        case kMonth:
            date_.month = uint8_t(n);
            break;
        case kDay:
            date_.day = uint8_t(n);
            break;
        case kYear:
            // Keeps the century and replaces the last two digits: with 1993 stored, typing "0"
            // gives 1900 and then "05" gives 1905.
            date_.year = int16_t(date_.year - date_.year % 100 + n);
            if (text.trimmed().size() == 2) emit date_completed(date());
            break;
    }
}

void DateWnd::field_left(int id) {
    switch (id) {
        case kMonth:
            if (date_.month > 12) beep(), date_.month = 12;
            if (date_.month < 1) beep(), date_.month = 1;
            month_->setText(two(date_.month));
            break;
        case kDay: {
            // The stored month may still be out of range, so a limited copy is used to look up the
            // month's length.
            const int month = std::clamp<int>(date_.month, 1, 12);
            const int last = days_in_month(month, date_.year);
            if (date_.day > last) beep(), date_.day = uint8_t(last);
            if (date_.day < 1) beep(), date_.day = 1;
            day_->setText(two(date_.day));
            break;
        }
        case kYear:  // two digits can only be 0 to 99
            year_->setText(year_digits(date_.year));
            break;
    }
    // A month left at 02 with day 31 still typed: the day follows, as after a spinner step.
    if (!(clamped(date_) == date_)) {
        // For 1993 this turns 31 February into the 28th, without a beep. A year change that
        // removes 29 February ends here too.
        date_ = clamped(date_);
        rewrite_all();
    }
    emit date_changed(date());
    emit notify(kNotifyChanged, objectName().toInt(), date_value());
    // Moving between the control's own fields reports a change but not completion.
    if (focus_leaves_control()) emit date_completed(date());
}

void DateWnd::step(int delta, bool keep_month) {
    CalDate d = clamped(date_);
    auto step_month = [&d](int by) {
        int m = d.month + by;
        if (m > 12) m = 1, ++d.year;
        if (m < 1) m = 12, --d.year;
        d.month = uint8_t(m);
    };
    switch (last_focused()) {
        case kMonth:
            step_month(delta);
            break;
        case kYear:
            d.year = int16_t(d.year + delta);
            break;
        case kDay: {
            const int day = d.day + delta;
            // From 31 January a step up gives 1 February, or 1 January with keep_month.
            if (day > days_in_month(d.month, d.year)) {
                d.day = 1;
                if (!keep_month) step_month(1);
            } else if (day < 1) {
                // The month moves before its length is read: 1 March 1993 steps down to 28
                // February, or to 31 March with keep_month.
                if (!keep_month) step_month(-1);
                d.day = uint8_t(days_in_month(d.month, d.year));
            } else {
                d.day = uint8_t(day);
            }
            break;
        }
    }
    // A month or year step can leave the day too high: 31 January plus one month becomes the last
    // day of February.
    date_ = clamped(d);
    rewrite_all();
    emit date_changed(date());
    emit notify(kNotifyChanged, objectName().toInt(), date_value());
    emit date_stepped(date());
    emit notify(kNotifyStepped, objectName().toInt(), date_value());
    emit date_completed(date());
}

void DateWnd::resizeEvent(QResizeEvent*) {
    const int cx = width(), cy = height();
    // The 40 covers two slashes and the spinner at 12 each plus 2 at either edge. At a width of 90
    // each edit gets 50 / 3 = 16 and the spinner starts at 74; the remainder of the division stays
    // at the right.
    const int w = (cx - 40) / 3;
    const int h = cy - 4;
    month_->setGeometry(2, 2, w, h);
    slash1_->setGeometry(w + 2, 2, 12, h);
    day_->setGeometry(w + 14, 2, w, h);
    slash2_->setGeometry(2 * w + 14, 2, 12, h);
    year_->setGeometry(2 * w + 26, 2, w, h);
    spin_->setGeometry(3 * w + 26, 2, 12, h);
}

}  // namespace varnola
