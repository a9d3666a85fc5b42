// The Goto Date dialog: preset date, Ok returns the field's (valid) date, Cancel nothing.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "controls/goto_date_dialog.h"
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

TEST(GotoDateDialog, ReturnPressedInAFieldGivesAValidDate) {
    app();
    GotoDateDialog d(CalDate{31, 1, 1993});
    d.show();
    QLineEdit* month = field_edit(d, DateWnd::kMonth);
    month->setFocus();
    month->selectAll();
    QTest::keyClicks(month, "02");
    QSignalSpy accepted(&d, &QDialog::accepted);
    QTest::keyClick(month, Qt::Key_Return);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(d.date(), (CalDate{28, 2, 1993}));
    QSignalSpy help(&d, &GotoDateDialog::help_requested);
    d.findChild<QPushButton*>("9")->click();
    ASSERT_EQ(help.count(), 1);
    EXPECT_EQ(help[0][0].toInt(), 2054);
    d.show();
    testing_support::save_grab(&d, "goto_date_dialog");
}

}  // namespace
}  // namespace varnola
