// The Goto Date dialog: preset date, Ok goes to the date typed when it is one the calendar
// holds and otherwise says why and stays open, Cancel goes nowhere.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "controls/goto_date_dialog.h"
#include "platform/prompter.h"
#include "qt_test_support.h"

namespace varnola {
namespace {

using testing_support::app;

QLineEdit* field_edit(GotoDateDialog& d, int id) {
    return d.findChild<QLineEdit*>(QString::number(id));
}

TEST(GotoDateDialog, OkReturnsTheTypedDateAndCancelNothing) {
    app();
    const CalDate today{10, 5, 1993};
    struct Case {
        QString day_typed;  // typed into the day field, then Ok or Cancel
        bool ok;
        std::optional<CalDate> expected;
    } cases[] = {
        {"21", true, CalDate{21, 5, 1993}},
        {"", true, CalDate{10, 5, 1993}},  // nothing typed: today
        {"21", false, std::nullopt},
        {"31", true, CalDate{31, 5, 1993}},
    };
    for (const auto& c : cases) {
        std::optional<CalDate> got;
        QString title;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<GotoDateDialog*>(QApplication::activeModalWidget());
            if (!d) return ADD_FAILURE() << "no dialog";
            title = d->windowTitle();
            EXPECT_EQ(d->objectName(), "2054");
            QWidget* focus = d->focusWidget();
            EXPECT_EQ(focus ? focus->objectName() : QString(), "300");  // the month field
            if (!c.day_typed.isEmpty()) {
                QLineEdit* day = field_edit(*d, DateWnd::kDay);
                day->setFocus();
                day->selectAll();
                QTest::keyClicks(day, c.day_typed);
            }
            d->findChild<QPushButton*>(c.ok ? "1" : "2")->click();
        });
        got = GotoDateDialog::ask(today);
        EXPECT_EQ(title, "Goto Date");
        EXPECT_EQ(got.has_value(), c.expected.has_value());
        if (got && c.expected) {
            EXPECT_EQ(*got, *c.expected) << c.day_typed.toStdString();
        }
    }
}

// Return in a field judges the date as typed: 31 February is refused with the reason, the
// focus goes to the day, and a day that fits then goes there.
TEST(GotoDateDialog, ReturnPressedInAFieldGoesOnlyToAWholeDate) {
    app();
    RecordingPrompter boxes;
    ScopedPrompter scoped(&boxes);
    GotoDateDialog d(CalDate{31, 1, 1993});
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    QLineEdit* month = field_edit(d, DateWnd::kMonth);
    month->setFocus();
    month->selectAll();
    QTest::keyClicks(month, "02");
    QSignalSpy accepted(&d, &QDialog::accepted);
    QTest::keyClick(month, Qt::Key_Return);
    EXPECT_EQ(accepted.count(), 0);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.last().prompt.text,
              "02/31/93 is not a date !\nPlease enter the month (01 to 12), the day of that "
              "month and the last two digits of the year.");
    QLineEdit* day = field_edit(d, DateWnd::kDay);
    EXPECT_TRUE(day->hasFocus());
    // Leaving the month brought the day into February, as in every date field: it is shown,
    // selected, and Ok goes nowhere until the user confirms or types another day.
    EXPECT_EQ(day->selectedText(), "28");
    QTest::keyClicks(day, "27");
    QTest::keyClick(day, Qt::Key_Return);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(d.date(), (CalDate{27, 2, 1993}));
    QSignalSpy help(&d, &GotoDateDialog::help_requested);
    d.findChild<QPushButton*>("9")->click();
    ASSERT_EQ(help.count(), 1);
    EXPECT_EQ(help[0][0].toInt(), 2054);
    d.show();
    testing_support::save_grab(&d, "goto_date_dialog");
}

// What is typed into the fields (nullptr: left as preset), and where Ok then goes or what it
// says. The year's two digits keep the century of the date shown, as in every date field.
TEST(GotoDateDialog, TypedDatesAreReadAsTheDateFieldsReadThem) {
    app();
    struct Case {
        CalDate preset;
        const char* month;
        const char* day;
        const char* year;
        bool click_ok;  // Ok clicked with the mouse, else Return in the last field typed
        std::optional<CalDate> reached;
        const char* message;  // the start of the refusal, when there is one
        int focus;            // the field given the focus after a refusal
    } cases[] = {
        // clang-format off
        {{10, 5, 1993}, "12", "24", "94", false, CalDate{24, 12, 1994}, nullptr, 0},
        {{10, 5, 1993}, nullptr, nullptr, "05", false, CalDate{10, 5, 1905}, nullptr, 0},
        {{10, 5, 2026}, "01", "15", "93", true, CalDate{15, 1, 2093}, nullptr, 0},
        {{10, 5, 1993}, nullptr, nullptr, "7", false, CalDate{10, 5, 1907}, nullptr, 0},
        {{10, 5, 1992}, "02", "29", nullptr, true, CalDate{29, 2, 1992}, nullptr, 0},
        // Leaving the day for the year brings 29 February 1993 to the 28th, as in every
        // date field; the change can be seen before Ok.
        {{10, 5, 1993}, "02", "29", "93", false, CalDate{28, 2, 1993}, nullptr, 0},
        {{10, 5, 1993}, "13", nullptr, nullptr, false, std::nullopt,
         "13/10/93 is not a date !", DateWnd::kMonth},
        {{10, 5, 1993}, "13", nullptr, nullptr, true, std::nullopt,
         "13/10/93 is not a date !", DateWnd::kMonth},
        {{10, 5, 1993}, "00", nullptr, nullptr, true, std::nullopt,
         "00/10/93 is not a date !", DateWnd::kMonth},
        {{10, 5, 1993}, "04", "31", nullptr, false, std::nullopt,
         "04/31/93 is not a date !", DateWnd::kDay},
        {{10, 5, 1993}, "02", "29", nullptr, true, std::nullopt,
         "02/29/93 is not a date !", DateWnd::kDay},
        // The year typed last makes the day wrong: the day is where to mend it.
        {{29, 2, 1992}, nullptr, nullptr, "93", false, std::nullopt,
         "02/29/93 is not a date !", DateWnd::kDay},
        {{10, 5, 1993}, nullptr, "00", nullptr, true, std::nullopt,
         "05/00/93 is not a date !", DateWnd::kDay},
        {{10, 5, 1993}, "", nullptr, nullptr, false, std::nullopt,
         "__/10/93 is not a date !", DateWnd::kMonth},
        {{10, 5, 1993}, nullptr, nullptr, "", true, std::nullopt,
         "05/10/__ is not a date !", DateWnd::kYear},
        {{15, 6, 3000}, nullptr, nullptr, "01", false, std::nullopt,
         "06/15/3001 is outside the calendar !\nPlease enter a date from 01/01/1900 to "
         "12/31/3000.", DateWnd::kYear},
        {{15, 6, 3000}, nullptr, nullptr, "00", false, CalDate{15, 6, 3000}, nullptr, 0},
        // clang-format on
    };
    for (const Case& c : cases) {
        RecordingPrompter boxes;
        ScopedPrompter scoped(&boxes);
        GotoDateDialog d(c.preset);
        d.show();
        d.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        QSignalSpy accepted(&d, &QDialog::accepted);
        QLineEdit* last = field_edit(d, DateWnd::kMonth);
        const std::pair<int, const char*> typed[] = {
            {DateWnd::kMonth, c.month}, {DateWnd::kDay, c.day}, {DateWnd::kYear, c.year}};
        for (const auto& [id, text] : typed) {
            if (!text) continue;
            last = field_edit(d, id);
            last->setFocus();
            last->selectAll();
            if (*text)
                QTest::keyClicks(last, text);
            else
                QTest::keyClick(last, Qt::Key_Delete);
        }
        const std::string what = std::string(c.month ? c.month : "-") + "/" +
                                 (c.day ? c.day : "-") + "/" + (c.year ? c.year : "-") +
                                 (c.click_ok ? " click" : " Return");
        if (c.click_ok)
            QTest::mouseClick(d.findChild<QPushButton*>("1"), Qt::LeftButton);
        else
            QTest::keyClick(last, Qt::Key_Return);
        if (c.reached) {
            EXPECT_EQ(accepted.count(), 1) << what;
            EXPECT_EQ(d.date(), *c.reached) << what;
            EXPECT_TRUE(boxes.shown().empty()) << what;
            continue;
        }
        EXPECT_EQ(accepted.count(), 0) << what;
        EXPECT_TRUE(d.isVisible()) << what;
        ASSERT_EQ(boxes.shown().size(), 1u) << what;
        EXPECT_TRUE(QString::fromStdString(boxes.last().prompt.text).startsWith(c.message))
            << what << ": " << boxes.last().prompt.text;
        EXPECT_EQ(boxes.last().prompt.title, "Error") << what;
        QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(focus ? focus->objectName().toInt() : 0, c.focus) << what;
    }
}

// The spinner can carry the date past the calendar's ends; Ok then says so.
TEST(GotoDateDialog, OkRefusesADateSteppedOutOfTheCalendar) {
    app();
    RecordingPrompter boxes;
    ScopedPrompter scoped(&boxes);
    GotoDateDialog d(CalDate{1, 1, 1900});
    d.field()->set_last_focused(DateWnd::kDay);
    d.field()->step(-1, false);
    EXPECT_EQ(d.refusal(),
              "12/31/1899 is outside the calendar !\nPlease enter a date from 01/01/1900 to "
              "12/31/3000.");
    d.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(d.result(), 0);
    ASSERT_EQ(boxes.shown().size(), 1u);
    d.field()->step(1, false);
    EXPECT_EQ(d.refusal(), "");
    d.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.date(), (CalDate{1, 1, 1900}));
}

}  // namespace
}  // namespace varnola
