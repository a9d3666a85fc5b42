// Number fields of the Activity dialogs that fill 16-bit record fields: what a user can type
// into them is what the record keeps, never a wrapped-around value.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "controls/tests/qt_test_support.h"
#include "editing/activity_dialogs.h"

namespace varnola {
namespace {

using testing_support::app;

void type_into(QWidget* dialog, int id, const QString& text) {
    auto* edit = dialog->findChild<QLineEdit*>(QString::number(id));
    ASSERT_NE(edit, nullptr) << id;
    edit->selectAll();
    edit->insert(text);
    ASSERT_EQ(edit->text(), text);  // the field lets the user type it
}

TEST(QaDialogs, NumbersAbove65535AreKeptAsTheLargestTheRecordHolds) {
    app();
    DialogEnv env;
    TaskRecord rec;
    rec.repeat_kind = 0;
    const struct {
        QString typed;
        uint16_t kept;
    } cases[] = {{"99999", 65535}, {"65536", 65535}, {"65535", 65535}, {"1200", 1200}};
    for (const auto& c : cases) {
        {
            ScheduleAlarmDialog d(rec, env);
            type_into(&d, ScheduleAlarmDialog::kAmount, c.typed);
            TaskRecord out = rec;
            d.store_into(out);
            EXPECT_EQ(out.alarm_lead(), c.kept) << c.typed.toStdString();
        }
        {
            EventAlarmDialog d(rec, env);
            type_into(&d, EventAlarmDialog::kDays, c.typed);
            TaskRecord out = rec;
            d.store_into(out);
            EXPECT_EQ(out.alarm_unit, c.kept) << c.typed.toStdString();
        }
        {
            RepeatDialog d(rec, env);
            d.findChild<QComboBox*>(QString::number(RepeatDialog::kFrequency))->setCurrentIndex(0);
            type_into(&d, RepeatDialog::kInterval, c.typed);
            TaskRecord out = rec;
            d.store_into(out);
            EXPECT_EQ(out.repeat_param, c.kept) << c.typed.toStdString();
        }
    }
}

}  // namespace
}  // namespace varnola

namespace varnola {
namespace {

TEST(QaDialogs, ATuneNameLongerThanTheFieldIsFoundAgainOnReopening) {
    app();
    DialogEnv env;
    env.tunes = {"Bond", "A very long tune name indeed", "A very long tune name too"};
    TaskRecord rec;
    {
        ScheduleAlarmDialog d(rec, env);
        auto* list = d.findChild<QListWidget*>(QString::number(ScheduleAlarmDialog::kTune));
        ASSERT_NE(list, nullptr);
        list->setCurrentRow(1);
        d.store_into(rec);
    }
    EXPECT_EQ(rec.tune().size(), 19u);  // the field keeps 19 bytes and its NUL
    ScheduleAlarmDialog again(rec, env);
    auto* list = again.findChild<QListWidget*>(QString::number(ScheduleAlarmDialog::kTune));
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_EQ(list->currentRow(), 1);  // the first name that stores as the record holds it
}

}  // namespace
}  // namespace varnola
