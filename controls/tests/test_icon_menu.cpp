// The icon popup menu: press on its launcher, drag, release.

#include <gtest/gtest.h>

#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "controls/icon_menu.h"
#include "controls/tests/qt_test_support.h"

namespace varnola {
namespace {

// Drives an icon popup menu with synthetic mouse events. Pressing the launcher makes the fixture
// build and show a menu of four items, whose two callbacks append the commands selected and run to
// vectors the tests read. Events then go straight to the menu window, so their positions are in
// its coordinates. Pending events are run before a test checks that the menu has gone, since the
// guarded pointer clears only when the window is destroyed, not when it hides.
QPixmap numbered_picture(int n) {
    QPixmap pm(32, 32);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.drawRect(0, 0, 31, 31);
    p.drawText(pm.rect(), Qt::AlignCenter, QString::number(n));
    return pm;
}

class IconMenuTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testing_support::app(); }
    void SetUp() override {
        window_.resize(300, 300);
        launcher_ = new QPushButton("views", &window_);
        launcher_->setGeometry(10, 10, 40, 40);
        // Runs directly within the press, so menu_ is already set when QTest::mousePress returns.
        QObject::connect(launcher_, &QPushButton::pressed, [this] { open(); });
        window_.show();
        QCoreApplication::processEvents();
    }
    // A failed ASSERT can leave the menu open; it is closed here because its callbacks hold this
    // fixture's address.
    void TearDown() override {
        if (menu_) menu_->close();
        QCoreApplication::processEvents();
    }
    void open() {
        IconMenu m;
        // Item i answers to command 1505 + i, so the last of the four is 1508.
        for (int i = 0; i < 4; ++i)
            m.items.push_back(
                {numbered_picture(i + 1), uint16_t(1505 + i), QString::number(i + 1)});
        m.on_command = [this](int c) { commands_.push_back(c); };
        m.on_select = [this](int c) { selected_.push_back(c); };
        m.launcher = launcher_;
        // The launcher's top right corner, (40, 0) in its own coordinates, mapped to the screen.
        m.position = launcher_->mapToGlobal(QPoint(launcher_->width(), 0));
        m.name = "ViewMenu";
        menu_ = IconMenuWnd::show_icon_menu(std::move(m));
    }
    // A point of item i of the open menu, in the menu's coordinates.
    static QPoint item_point(int i) { return QPoint(25, i * 50 + 25); }

    QWidget window_;
    QPushButton* launcher_ = nullptr;
    QPointer<IconMenuWnd> menu_;
    std::vector<int> commands_;
    std::vector<int> selected_;
};

TEST_F(IconMenuTest, PressDragAndReleaseRunsTheItemAtOnce) {
    QTest::mousePress(launcher_, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(menu_);
    EXPECT_EQ(menu_->size(), QSize(50, 200));
    EXPECT_EQ(menu_->highlighted(), -1);
    for (int i = 0; i < 3; ++i) {
        // Built by hand to state that the left button is held during the move; without it the menu
        // ignores movement.
        QMouseEvent move(QEvent::MouseMove, item_point(i), menu_->mapToGlobal(item_point(i)),
                         Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(menu_, &move);
    }
    EXPECT_EQ(menu_->highlighted(), 2);
    EXPECT_EQ(selected_, (std::vector<int>{1505, 1506, 1507}));
    QTest::mouseRelease(menu_, Qt::LeftButton, {}, item_point(2));
    QCoreApplication::processEvents();
    EXPECT_EQ(commands_, (std::vector<int>{1507}));
    EXPECT_FALSE(menu_);
    // The release went to the menu, not the button, yet the launcher must not stay pressed.
    EXPECT_FALSE(launcher_->isDown());
}

TEST_F(IconMenuTest, ReleaseOverTheLauncherLeavesTheMenuUp) {
    QTest::mousePress(launcher_, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(menu_);
    // The spot pressed, carried through screen coordinates into the menu's, because the menu is
    // what receives the release.
    const QPoint over_launcher = menu_->mapFromGlobal(launcher_->mapToGlobal(QPoint(20, 20)));
    QTest::mouseRelease(menu_, Qt::LeftButton, {}, over_launcher);
    QCoreApplication::processEvents();
    ASSERT_TRUE(menu_);
    EXPECT_TRUE(menu_->isVisible());
    EXPECT_TRUE(commands_.empty());
    testing_support::save_grab(menu_, "icon_menu_open");
    // The next click on an item runs it.
    QTest::mouseClick(menu_, Qt::LeftButton, {}, item_point(3));
    QCoreApplication::processEvents();
    EXPECT_EQ(commands_, (std::vector<int>{1508}));
    EXPECT_FALSE(menu_);
}

TEST_F(IconMenuTest, PointerOffTheItemsRemovesTheHighlightAndReleasingThereRunsNothing) {
    QTest::mousePress(launcher_, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(menu_);
    struct Case {
        QPoint at;
        int highlighted;
    };
    // Four items of 50 pixels make y 199 the last row of item 3 (199 / 50 = 3) and y 200 the first
    // row outside.
    const Case cases[] = {{item_point(1), 1},   {QPoint(-3, 75), -1}, {item_point(0), 0},
                          {QPoint(60, 25), -1}, {QPoint(25, -2), -1}, {QPoint(25, 199), 3},
                          {QPoint(25, 200), -1}};
    for (const Case& c : cases) {
        QMouseEvent move(QEvent::MouseMove, c.at, menu_->mapToGlobal(c.at), Qt::NoButton,
                         Qt::LeftButton, {});
        QCoreApplication::sendEvent(menu_, &move);
        EXPECT_EQ(menu_->highlighted(), c.highlighted) << c.at.x() << "," << c.at.y();
    }
    // Without the button held, movement changes nothing.
    QMouseEvent hover(QEvent::MouseMove, item_point(2), menu_->mapToGlobal(item_point(2)),
                      Qt::NoButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(menu_, &hover);
    EXPECT_EQ(menu_->highlighted(), -1);
    // Outside both the 50 by 200 menu and its items, so the menu closes with no command.
    QTest::mouseRelease(menu_, Qt::LeftButton, {}, QPoint(200, 260));
    QCoreApplication::processEvents();
    EXPECT_FALSE(menu_);
    EXPECT_TRUE(commands_.empty());
}

}  // namespace
}  // namespace varnola
