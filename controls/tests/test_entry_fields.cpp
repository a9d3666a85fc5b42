// The date, time and number fields: typing, spinner steps, carries, clamping, focus.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "controls/date_wnd.h"
#include "controls/int_spin_wnd.h"
#include "controls/time_wnd.h"
#include "qt_test_support.h"

namespace varnola {
namespace {

using testing_support::app;

// Lets the tables use plain ints. The casts check no ranges, so a date such as D(40, 14, 2001)
// reaches the control as written.
CalDate D(int d, int m, int y) { return CalDate{uint8_t(d), uint8_t(m), int16_t(y)}; }

// Dates are compared as text, so a failure prints both in readable form.
std::string show(CalDate d) {
    return std::to_string(d.day) + "/" + std::to_string(d.month) + "/" + std::to_string(d.year);
}

// A field's object name is its id in decimal. The result is null for an unknown id, and the
// callers use it unchecked.
QLineEdit* edit(QWidget* w, int id) { return w->findChild<QLineEdit*>(QString::number(id)); }

// Clicks the upper (up) or lower (down) half of a control's spinner.
void spin_click(QWidget* control, int spin_id, bool up, Qt::KeyboardModifiers mods = {}) {
    auto* spin = control->findChild<Spin*>(QString::number(spin_id));
    // A failed ASSERT leaves just this helper; the calling test goes on.
    ASSERT_NE(spin, nullptr);
    // Two pixels in from either end falls in the right half for any spinner at least 6 high.
    const QPoint at(spin->width() / 2, up ? 2 : spin->height() - 3);
    // Press and release follow each other at once, so one call makes one step and no repeat.
    QTest::mouseClick(spin, Qt::LeftButton, mods, at);
}

// Puts a line edit before and after the date and time controls, created in that order, so Tab can
// enter and leave them. Each test gets a new window and so starts from fresh controls.
class EntryFields : public ::testing::Test {
  protected:
    // Qt needs the application object before SetUp() creates the first widget.
    static void SetUpTestSuite() { app(); }
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        window_->resize(300, 120);
        before_ = new QLineEdit(window_.get());
        before_->setObjectName("before");
        before_->setGeometry(0, 0, 50, 22);
        date_ = new DateWnd(window_.get());
        date_->setObjectName("1550");
        date_->setGeometry(60, 0, 100, 24);
        time_ = new TimeWnd(window_.get());
        // The time control's notifications are expected to carry this name as a number.
        time_->setObjectName("1551");
        time_->setGeometry(60, 40, 90, 24);
        after_ = new QLineEdit(window_.get());
        after_->setObjectName("after");
        after_->setGeometry(200, 0, 50, 22);
        window_->show();
        // QApplication::focusWidget() reports nothing without an active window, so the focus
        // checks depend on this.
        QApplication::setActiveWindow(window_.get());
    }
    // Puts the focus into one field of a composite control.
    void focus(QWidget* control, int id) {
        QWidget* f = control->findChild<QWidget*>(QString::number(id));
        f->setFocus(Qt::OtherFocusReason);
        // Lets any work queued by the focus change finish before the test looks at the result.
        QApplication::processEvents();
    }
    // Sends real keys rather than calling setText(), so that the field's input limits apply.
    // Everything is selected first, so the keys replace the old text; for an empty text Backspace
    // removes the selection.
    void type_into(QWidget* control, int id, const QString& text) {
        focus(control, id);
        QLineEdit* e = edit(control, id);
        e->selectAll();
        if (text.isEmpty())
            QTest::keyClick(e, Qt::Key_Backspace);
        else
            QTest::keyClicks(e, text);
    }

    // Owns the widgets below through Qt's parent links, so they are not deleted separately.
    std::unique_ptr<QWidget> window_;
    QLineEdit* before_;
    DateWnd* date_;
    TimeWnd* time_;
    QLineEdit* after_;
};

struct DateStepCase {
    CalDate from;
    int field;
    bool up;
    Qt::KeyboardModifiers mods;
    CalDate expected;
};

// A plain day step runs on into the next month or year, while Shift keeps it inside the month: 31
// January goes to 1 January. Month and year steps keep the day unless the new month is too short,
// so 29 February 1996 becomes 28 February 1997. The 1900 row holds the century rule: divisible by
// 4, yet no leap year.
TEST_F(EntryFields, DateSpinnerCarriesAndClamps) {
    const DateStepCase cases[] = {
        {D(31, 1, 1993), DateWnd::kDay, true, {}, D(1, 2, 1993)},
        {D(31, 1, 1993), DateWnd::kDay, true, Qt::ShiftModifier, D(1, 1, 1993)},
        {D(1, 3, 1993), DateWnd::kDay, false, {}, D(28, 2, 1993)},
        {D(1, 3, 1992), DateWnd::kDay, false, {}, D(29, 2, 1992)},
        {D(1, 3, 1993), DateWnd::kDay, false, Qt::ShiftModifier, D(31, 3, 1993)},
        {D(31, 12, 1993), DateWnd::kDay, true, {}, D(1, 1, 1994)},
        {D(1, 1, 1994), DateWnd::kDay, false, {}, D(31, 12, 1993)},
        {D(31, 1, 1993), DateWnd::kMonth, true, {}, D(28, 2, 1993)},
        {D(31, 1, 1996), DateWnd::kMonth, true, {}, D(29, 2, 1996)},
        {D(15, 12, 1993), DateWnd::kMonth, true, {}, D(15, 1, 1994)},
        {D(15, 1, 1993), DateWnd::kMonth, false, {}, D(15, 12, 1992)},
        {D(29, 2, 1996), DateWnd::kYear, true, {}, D(28, 2, 1997)},
        {D(5, 6, 1999), DateWnd::kYear, true, {}, D(5, 6, 2000)},
        {D(1, 3, 1900), DateWnd::kDay, false, {}, D(28, 2, 1900)},
    };
    for (const auto& c : cases) {
        date_->set_date(c.from);
        focus(date_, c.field);
        // Created after set_date() and the focus change, so that they count the click alone.
        QSignalSpy changed(date_, &DateWnd::date_changed);
        QSignalSpy stepped(date_, &DateWnd::date_stepped);
        spin_click(date_, DateWnd::kSpin, c.up, c.mods);
        EXPECT_EQ(show(date_->date()), show(c.expected))
            << "from " << show(c.from) << " field " << c.field << (c.up ? " up" : " down");
        // A carry through day, month and year, as from 31/12/1993, still counts as one change and
        // one step.
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(stepped.count(), 1);
    }
    // The fields show what was read.
    date_->set_date(D(31, 1, 1993));
    focus(date_, DateWnd::kMonth);
    spin_click(date_, DateWnd::kSpin, true);
    // A month step from 31 January must rewrite the day field too; the year shows its last two
    // digits.
    EXPECT_EQ(edit(date_, DateWnd::kMonth)->text(), "02");
    EXPECT_EQ(edit(date_, DateWnd::kDay)->text(), "28");
    EXPECT_EQ(edit(date_, DateWnd::kYear)->text(), "93");
}

// The value follows the typing at once, while the shown texts are put right on leaving the field.
// Two typed year digits replace the last two and keep the century: 05 over 1993 reads 1905, not
// 2005.
TEST_F(EntryFields, DateTypingKeepsTheCenturyAndReadsValid) {
    date_->set_date(D(10, 4, 1993));
    type_into(date_, DateWnd::kYear, "05");
    EXPECT_EQ(date_->date().year, 1905);  // at once, before the field is left

    // 31 typed, then month 02: the value read is already a valid date, and leaving the
    // month field rewrites the day too.
    date_->set_date(D(10, 1, 1993));
    type_into(date_, DateWnd::kDay, "31");
    type_into(date_, DateWnd::kMonth, "02");
    EXPECT_EQ(show(date_->date()), show(D(28, 2, 1993)));
    // Made after the typing, to count what leaving the month field does. Cutting the day from 31
    // to 28 must be silent, because the month typed is itself valid.
    QSignalSpy beeps(date_, &DateWnd::beeped);
    QSignalSpy changed(date_, &DateWnd::date_changed);
    focus(date_, DateWnd::kYear);
    EXPECT_EQ(edit(date_, DateWnd::kDay)->text(), "28");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(beeps.count(), 0);

    // Numbers out of range go to the nearer limit with a beep: 13 becomes 12 and 00 becomes 01. An
    // empty month is treated like one too low. A valid single digit is padded without a beep.
    struct Case {
        int field;
        QString typed;
        QString shown_after_leaving;
        bool beeps;
    } cases[] = {
        {DateWnd::kMonth, "13", "12", true}, {DateWnd::kMonth, "00", "01", true},
        {DateWnd::kMonth, "", "01", true},   {DateWnd::kMonth, "7", "07", false},
        {DateWnd::kDay, "32", "31", true},   {DateWnd::kDay, "0", "01", true},
        {DateWnd::kDay, "9", "09", false},
    };
    for (const auto& c : cases) {
        // January has 31 days, which makes 31 the upper limit in the day rows.
        date_->set_date(D(10, 1, 1993));
        type_into(date_, c.field, c.typed);
        QSignalSpy beeped(date_, &DateWnd::beeped);
        focus(date_, DateWnd::kYear);
        EXPECT_EQ(edit(date_, c.field)->text(), c.shown_after_leaving) << c.typed.toStdString();
        // Tests whether there was a beep, not how many.
        EXPECT_EQ(beeped.count() > 0, c.beeps) << c.typed.toStdString();
    }
    // Letters are not taken at all.
    date_->set_date(D(10, 1, 1993));
    type_into(date_, DateWnd::kDay, "x");
    // The old text was selected, so a letter that got in would have replaced the 10.
    EXPECT_EQ(date_->date().day, 10);
}

TEST_F(EntryFields, DateValueForms) {
    // The packed form holds the day in the low byte, the month in the next and the year from bit
    // 16 up.
    date_->set_date_value(5u | 1u << 8 | 1993u << 16);
    EXPECT_EQ(show(date_->date()), "5/1/1993");
    EXPECT_EQ(date_->date_value(), 5u | 1u << 8 | 1993u << 16);
    EXPECT_EQ(edit(date_, DateWnd::kYear)->text(), "93");
    // A damaged value comes in range; the year is kept.
    date_->set_date(D(40, 14, 2001));
    // Month 14 comes down to 12, and day 40 to the last day of that month.
    EXPECT_EQ(show(date_->date()), "31/12/2001");
    date_->set_date(D(29, 2, 1900));
    EXPECT_EQ(show(date_->date()), "28/2/1900");
}

// The names 300, 301 and 302 belong to month, day and year; 200, 201 and 202 to hour, minute and
// the AM/PM button.
TEST_F(EntryFields, TabMovesFieldByFieldAndLeavesAtTheEnds) {
    focus(date_, DateWnd::kMonth);
    EXPECT_EQ(date_->last_focused(), DateWnd::kMonth);
    // The key goes to whichever widget holds the focus now, so a wrong move also upsets the checks
    // after it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "301");
    EXPECT_EQ(date_->last_focused(), DateWnd::kDay);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "302");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "200");  // the time field next
    focus(date_, DateWnd::kMonth);
    // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier still set.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), before_);
    // Focus given to the control goes to its first field, which then holds all its text
    // selected.
    date_->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "300");
    EXPECT_TRUE(edit(date_, DateWnd::kMonth)->hasSelectedText());
    // Through the time field: hour, minute, then the AM/PM button, then out.
    focus(time_, TimeWnd::kHour);
    for (const char* next : {"201", "202", "after"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), next);
    }
    // The move-focus request leaves the control past the last field.
    focus(date_, DateWnd::kYear);
    // The argument false moves forward, here from the year out to the hour; true moves back, from
    // the day to the month.
    date_->focus_field(false);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "200");
    focus(date_, DateWnd::kDay);
    date_->focus_field(true);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "300");
    // The spinner takes no focus, so it steps the field focused before.
    focus(date_, DateWnd::kDay);
    date_->set_date(D(10, 1, 1993));
    spin_click(date_, DateWnd::kSpin, true);
    EXPECT_EQ(date_->date().day, 11);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "301");
}

// Takes the hour first, but the struct wants the minute before the hour. Both are 8 bits wide, so
// a swap would compile unnoticed.
ClockTime T(int h, int m) { return ClockTime{0, uint8_t(m), uint8_t(h), 0}; }

std::string show(ClockTime t) { return std::to_string(t.hour) + ":" + std::to_string(t.minute); }

// Expected times are on the 24-hour clock, so crossing noon or midnight shows in the hour: 11:59
// and a minute is 12:00, and 0:00 less a minute is 23:59. Shift keeps the minute step inside its
// hour, taking 11:59 to 11:00.
TEST_F(EntryFields, TimeSpinnerCarriesAndSwitchesAmPm) {
    struct Case {
        ClockTime from;
        int field;
        bool up;
        Qt::KeyboardModifiers mods;
        ClockTime expected;
    } cases[] = {
        {T(11, 59), TimeWnd::kMinute, true, {}, T(12, 0)},
        {T(11, 59), TimeWnd::kMinute, true, Qt::ShiftModifier, T(11, 0)},
        {T(12, 0), TimeWnd::kMinute, false, {}, T(11, 59)},
        {T(0, 0), TimeWnd::kMinute, false, {}, T(23, 59)},  // 12 AM back to 11 PM
        {T(23, 59), TimeWnd::kMinute, true, {}, T(0, 0)},
        {T(11, 0), TimeWnd::kHour, true, {}, T(12, 0)},
        {T(12, 30), TimeWnd::kHour, false, {}, T(11, 30)},
        {T(12, 30), TimeWnd::kHour, true, {}, T(13, 30)},  // 12 PM to 1 PM
        {T(0, 30), TimeWnd::kHour, true, {}, T(1, 30)},    // 12 AM to 1 AM
        {T(1, 5), TimeWnd::kHour, false, {}, T(0, 5)},
        {T(9, 5), TimeWnd::kMinute, true, {}, T(9, 6)},
    };
    for (const auto& c : cases) {
        time_->set_time(c.from);
        focus(time_, c.field);
        // As in the date test, the spies start after the setup so that one click must give exactly
        // one signal of each kind.
        QSignalSpy stepped(time_, &TimeWnd::time_stepped);
        QSignalSpy changed(time_, &TimeWnd::time_changed);
        spin_click(time_, TimeWnd::kSpin, c.up, c.mods);
        EXPECT_EQ(show(time_->time()), show(c.expected)) << show(c.from) << " field " << c.field;
        EXPECT_EQ(stepped.count(), 1);
        EXPECT_EQ(changed.count(), 1);
    }
    time_->set_time(T(11, 59));
    focus(time_, TimeWnd::kMinute);
    spin_click(time_, TimeWnd::kSpin, true);
    // The carry must reach both texts, not just the value.
    EXPECT_EQ(edit(time_, TimeWnd::kHour)->text(), "12");
    EXPECT_EQ(edit(time_, TimeWnd::kMinute)->text(), "00");
}

// Minutes too high are not cut to 59 but reduced by 59: 75 gives 16 and 60 gives 1. Hours 13 and 0
// both give 1. The half of the day stays as it was, so 12 typed in the morning reads as hour 0.
// Minutes are padded with a zero and hours with a space.
TEST_F(EntryFields, TimeTypingAndLeaving) {
    struct Case {
        int field;
        QString typed;
        QString shown;
        bool beeps;
        ClockTime read;  // from 9:30 AM
    } cases[] = {
        {TimeWnd::kMinute, "75", "16", true, T(9, 16)},
        {TimeWnd::kMinute, "60", "01", true, T(9, 1)},
        {TimeWnd::kMinute, "59", "59", false, T(9, 59)},
        {TimeWnd::kMinute, "", "00", false, T(9, 0)},
        {TimeWnd::kHour, "13", " 1", true, T(1, 30)},
        {TimeWnd::kHour, "0", " 1", true, T(1, 30)},
        {TimeWnd::kHour, "12", "12", false, T(0, 30)},
        {TimeWnd::kHour, "7", " 7", false, T(7, 30)},
    };
    for (const auto& c : cases) {
        time_->set_time(T(9, 30));
        type_into(time_, c.field, c.typed);
        // The value read is already corrected here; the last check of the loop makes sure that
        // leaving does not change it again.
        EXPECT_EQ(show(time_->time()), show(c.read)) << "before leaving " << c.typed.toStdString();
        QSignalSpy beeped(time_, &TimeWnd::beeped);
        QSignalSpy changed(time_, &TimeWnd::time_changed);
        // This edit lies outside the time control, so the focus leaves the whole control and not
        // just one field.
        after_->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(edit(time_, c.field)->text(), c.shown) << c.typed.toStdString();
        EXPECT_EQ(beeped.count() > 0, c.beeps) << c.typed.toStdString();
        // Leaving reports one change even when the typed text was valid as it stood.
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(show(time_->time()), show(c.read));
    }
}

TEST_F(EntryFields, TimeValueFormsAndAmPmButton) {
    struct Case {
        // Both ends of the 12-hour clock are covered: hour 0 shows 12 with AM, and hour 12 shows
        // 12 with PM.
        int hour24;
        QString shown;
        bool pm;
    } cases[] = {{0, "12", false}, {1, " 1", false}, {11, "11", false},
                 {12, "12", true}, {13, " 1", true}, {23, "11", true}};
    auto* am_pm = time_->findChild<AmPmButton*>("202");
    for (const auto& c : cases) {
        // The hour sits from bit 16 up and the minute in the second byte. The 42 in the low byte
        // must come back unchanged.
        time_->set_time_value(uint32_t(c.hour24) << 16 | 7u << 8 | 42u);
        EXPECT_EQ(edit(time_, TimeWnd::kHour)->text(), c.shown);
        EXPECT_EQ(am_pm->pm(), c.pm);
        EXPECT_EQ(time_->time_value(), uint32_t(c.hour24) << 16 | 7u << 8 | 42u);
    }
    time_->set_time(T(9, 15));
    QSignalSpy notes(time_, &TimeWnd::notify);
    QTest::mouseClick(am_pm, Qt::LeftButton);
    // The button moves the time by twelve hours and leaves the minute alone.
    EXPECT_EQ(show(time_->time()), "21:15");
    // One click sends three notifications in this order. The last carries the control's number and
    // the new time in packed form, 21 << 16 | 15 << 8.
    ASSERT_EQ(notes.count(), 3);
    EXPECT_EQ(notes[0][0].toInt(), 1028);
    EXPECT_EQ(notes[1][0].toInt(), 1030);
    EXPECT_EQ(notes[2][0].toInt(), 1031);
    EXPECT_EQ(notes[2][1].toInt(), 1551);
    EXPECT_EQ(notes[2][2].toUInt(), 21u << 16 | 15u << 8);
    // Leaving the AM/PM button tells the parent again.
    notes.clear();
    am_pm->setFocus();
    after_->setFocus();
    QApplication::processEvents();
    // Taking and leaving the focus together give one notification, although the time did not
    // change.
    ASSERT_EQ(notes.count(), 1);
    EXPECT_EQ(notes[0][0].toInt(), 1031);
}

TEST_F(EntryFields, NumberFieldCapsAndWraps) {
    // On the stack despite having a parent: n is destroyed at the end of the test, before the
    // window, and takes itself off the window's list of children, so it is not deleted twice.
    IntSpinWnd n(window_.get());
    n.setObjectName("1400");
    n.setGeometry(0, 80, 40, 22);
    n.show();
    n.set_maximum(10);
    QSignalSpy values(&n, &IntSpinWnd::value_changed);
    spin_click(&n, IntSpinWnd::kSpin, false);
    EXPECT_EQ(n.value(), 10);  // 0 - 1 wraps to 65535, capped
    spin_click(&n, IntSpinWnd::kSpin, true);
    // A step up from the maximum gives 11, which is capped to 10 again.
    EXPECT_EQ(n.value(), 10);
    spin_click(&n, IntSpinWnd::kSpin, false);
    EXPECT_EQ(n.value(), 9);
    EXPECT_EQ(edit(&n, IntSpinWnd::kEdit)->text(), "9");
    // Three clicks, three signals: the second reported too, though the value stayed at 10.
    EXPECT_EQ(values.count(), 3);
    // The return value is the old number, not the 4 just set.
    EXPECT_EQ(n.set_value(4), 9);
    auto* e = edit(&n, IntSpinWnd::kEdit);
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, "42");
    // The cap works during typing: the second digit makes 42, and value and text both become 10
    // before the field is left.
    EXPECT_EQ(n.value(), 10);
    EXPECT_EQ(e->text(), "10");
    n.set_maximum(5);
    // Lowering the maximum cuts the value already held, without waiting for the next step.
    EXPECT_EQ(n.value(), 5);
}

TEST_F(EntryFields, NumberFieldShowsWhatTheProgramWritesWhole) {
    IntSpinWnd n(window_.get());
    n.setGeometry(0, 80, 60, 22);
    n.show();
    auto* e = edit(&n, IntSpinWnd::kEdit);
    n.set_value(99);
    spin_click(&n, IntSpinWnd::kSpin, true);
    // Three digits must show in full although typing takes just two; cut to two they would read
    // 10.
    EXPECT_EQ(e->text(), "100");
    // Leaving the field keeps it.
    e->setFocus();
    after_->setFocus();
    QApplication::processEvents();
    // Catches a field that reads its text back shortened on leaving and turns 100 into 10.
    EXPECT_EQ(n.value(), 100);
    EXPECT_EQ(e->text(), "100");
    n.set_value(65535);
    EXPECT_EQ(e->text(), "65535");
    // Typing is still limited to two characters.
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, "1234");
    // The first two keys fill the field, and 3 and 4 are refused.
    EXPECT_EQ(e->text(), "12");
    EXPECT_EQ(n.value(), 12);
}

// Checks nothing by itself; it writes pictures of the controls and the whole window for a person
// to look at.
TEST_F(EntryFields, Screenshots) {
    date_->set_date(D(5, 1, 1993));
    time_->set_time(T(14, 5));
    QApplication::processEvents();
    testing_support::save_grab(date_, "date_wnd");
    testing_support::save_grab(time_, "time_wnd");
    testing_support::save_grab(window_.get(), "entry_fields");
}

}  // namespace
}  // namespace varnola

namespace varnola {
namespace {

// Does not wait for a repeat: the armed interval stands for it, which keeps the test quick and
// free of timing trouble.
TEST_F(EntryFields, SpinnerStepsAtOnceThenRepeatsWhileHeld) {
    auto* spin = date_->findChild<Spin*>("303");
    QSignalSpy steps(spin, &Spin::stepped);
    QTest::mousePress(spin, Qt::LeftButton, {}, QPoint(5, 2));
    // The first step comes with the press, before the timer has run out.
    EXPECT_EQ(steps.count(), 1);
    EXPECT_EQ(steps[0][0].toInt(), Spin::kUp);
    EXPECT_EQ(spin->repeat_interval(), Spin::kRepeatMs);
    QTest::mouseRelease(spin, Qt::LeftButton, {}, QPoint(5, 2));
    // Zero means the timer is stopped, so a released spinner makes no further steps.
    EXPECT_EQ(spin->repeat_interval(), 0);
    // Ctrl held at the press chooses the short interval from the first repeat on.
    QTest::mousePress(spin, Qt::LeftButton, Qt::ControlModifier, QPoint(5, spin->height() - 2));
    EXPECT_EQ(steps.last()[0].toInt(), Spin::kDown);
    EXPECT_EQ(spin->repeat_interval(), Spin::kFastRepeatMs);
    QTest::mouseRelease(spin, Qt::LeftButton, {}, QPoint(5, spin->height() - 2));
    EXPECT_EQ(Spin::kRepeatMs, 250);
    EXPECT_EQ(Spin::kFastRepeatMs, 50);
    // The spinner never takes the focus.
    EXPECT_EQ(spin->focusPolicy(), Qt::NoFocus);
}

}  // namespace
}  // namespace varnola
