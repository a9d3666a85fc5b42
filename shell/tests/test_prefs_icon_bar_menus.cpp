// The icon bar's icon menus: the view picker's and the overflow button's.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "controls/icon_menu.h"
#include "shell/icon_bar.h"
#include "shell/tests/prefs_test_support.h"

namespace varnola {
namespace {

// Presses the icon bar's picker and overflow buttons, then drags and releases over the menu that
// opens, checking the commands and help numbers the bar reports. The fixture's bar writes to
// commands_ and help_ through its callbacks, so those vectors are the record the tests read. A
// menu is looked up among the visible top-level widgets by object name, so null also serves as
// proof that it has closed.
IconMenuWnd* open_menu(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return qobject_cast<IconMenuWnd*>(w);
    return nullptr;
}

void drag_to(QWidget* menu, QPoint at) {
    // A move has no button of its own, hence NoButton, while the held left button goes in the next
    // argument and makes this a drag. sendEvent delivers it before returning.
    QMouseEvent move(QEvent::MouseMove, at, menu->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     {});
    QCoreApplication::sendEvent(menu, &move);
}

class IconBarMenus : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testing_support::app(); }
    void SetUp() override {
        LocalMoment today;
        today.year = 1993;
        today.month = 5;
        today.day = 12;
        // 12 May 1993 was a Wednesday, so weekdays count from Sunday as 1.
        today.weekday = 4;
        bar_ = std::make_unique<IconBar>(today, false, nullptr);
        bar_->resize(300, IconBar::kHeight);  // narrow: Print, Utilities and Help overflow
        bar_->on_command = [this](int c) { commands_.push_back(c); };
        bar_->on_hover_help = [this](int n) { help_.push_back(n); };
        bar_->show();
        QCoreApplication::processEvents();
        // Showing the bar may already have reported help, which must not count in a test.
        help_.clear();
    }
    std::unique_ptr<IconBar> bar_;
    std::vector<int> commands_;
    std::vector<int> help_;
};

TEST_F(IconBarMenus, ViewMenuShowsHelpWhileDraggedAndRunsTheViewReleasedOn) {
    auto* picker = bar_->findChild<QWidget*>("290");
    ASSERT_NE(picker, nullptr);
    QTest::mousePress(picker, Qt::LeftButton, {}, QPoint(20, 20));
    IconMenuWnd* menu = open_menu("ViewMenu");
    ASSERT_NE(menu, nullptr);
    // One 50-pixel item per view, in view order.
    std::vector<int> offered;
    // Views 1 to 6 stand for commands 1505 to 1510.
    for (int view = 1; view <= 6; ++view) offered.push_back(1504 + view);
    const int n = int(offered.size());
    ASSERT_GT(n, 0);
    EXPECT_EQ(menu->size(), QSize(50, 50 * n));
    EXPECT_EQ(menu->pos(), picker->mapToGlobal(QPoint(picker->width(), 0)));
    EXPECT_EQ(menu->texts().size(), n);
    help_.clear();
    for (int i = 0; i < n; ++i) drag_to(menu, QPoint(25, 50 * i + 10));
    EXPECT_EQ(help_, offered);
    // The release lands at y = 50 * 5 + 10 = 260, inside the last item, so 1510 is expected.
    QTest::mouseRelease(menu, Qt::LeftButton, {}, QPoint(25, 50 * (n - 1) + 10));
    QCoreApplication::processEvents();
    EXPECT_EQ(commands_, (std::vector<int>{offered.back()}));
    EXPECT_EQ(open_menu("ViewMenu"), nullptr);
}

TEST_F(IconBarMenus, OverflowMenuHoldsTheHiddenButtons) {
    ASSERT_TRUE(bar_->overflow_shown());
    auto* overflow = bar_->findChild<QWidget*>("302");
    QTest::mousePress(overflow, Qt::LeftButton, {}, QPoint(20, 20));
    IconMenuWnd* menu = open_menu("OverflowMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->texts(), (QStringList{"Print", "Utilities", "Help"}));
    // At 50 pixels an item, y = 125 falls in the third one, Help.
    QTest::mouseRelease(menu, Qt::LeftButton, {}, QPoint(25, 125));
    QCoreApplication::processEvents();
    EXPECT_EQ(commands_, (std::vector<int>{1519}));
}

}  // namespace
}  // namespace varnola
