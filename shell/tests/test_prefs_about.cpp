// The about box (2023) with the counts of a calendar.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "controls/banner.h"
#include "shell/about_box.h"
#include "shell/tests/prefs_test_support.h"

namespace varnola {
namespace {

class AboutBoxTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testing_support::app(); }
    // A label that does not exist gives "(missing)" and not an empty string; otherwise the test
    // for empty counts would pass on a box without those labels.
    static QString value(QWidget* box, int id) {
        auto* l = box->findChild<QLabel*>(QString::number(id));
        return l ? l->text() : QStringLiteral("(missing)");
    }
};

TEST_F(AboutBoxTest, ShowsTheCountsAndRunsTheAuthorsLine) {
    // One user, two Resources, five Activities stored for two Resources each.
    AboutBox box(CalendarCounts{1, 2, 10}, nullptr);
    EXPECT_EQ(value(&box, 894), "1");
    EXPECT_EQ(value(&box, 895), "2");
    // The count is of stored records: five Activities for two Resources each give 5 * 2 = 10.
    EXPECT_EQ(value(&box, 896), "10");
    const QString text = box.banner()->text();
    EXPECT_TRUE(text.startsWith("* ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(" *   ")) << text.toStdString();
    EXPECT_EQ(box.banner()->step(), 1);
    box.show();
    prefs_testing::save_grab(&box, "dialog_2023");
    // The button is found by its object name "1", the id that accepts the dialog.
    QTest::mouseClick(box.findChild<QPushButton*>("1"), Qt::LeftButton);
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

TEST_F(AboutBoxTest, CountsNotTakenStayEmpty) {
    // -1 stands for a count that was not taken. Its label must stay empty and not read "-1", while
    // the count that is known still shows.
    AboutBox box(CalendarCounts{3, -1, -1}, nullptr);
    EXPECT_EQ(value(&box, 894), "3");
    EXPECT_EQ(value(&box, 895), "");
    EXPECT_EQ(value(&box, 896), "");
    box.show();
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_FALSE(box.isVisible());
}

}  // namespace
}  // namespace varnola
