// The Month view's day popup as a user meets it: where it opens on the screen.

#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>

#include "views/day_box.h"
#include "views/tests/view_fixture.h"

namespace varnola {
namespace {

using testing::D;
using testing::kUser;
using testing::task;

class QaMonth : public testing::ViewFixture {};

TEST_F(QaMonth, TheDayPopupStaysOnTheScreenWhereverItOpens) {
    // Long texts, and enough entries to be taller than half the screen.
    const std::string text = "Quarterly planning & review\tof every project with all teams";
    for (int i = 0; i < 20; ++i)
        add(task(TaskRecord::kKindToDo, D(9, 2, 1993), D(9, 2, 1993), text + std::to_string(i)),
            {kUser});
    QWidget parent;
    const QRect area = parent.screen()->geometry();
    struct Case {
        QPoint at;
        bool left, up;  // whether the popup has to open to the left of or above the pointer
    } cases[] = {
        {area.topLeft() + QPoint(10, 10), false, false},
        {area.bottomRight() - QPoint(10, 10), true, true},
        {QPoint(area.left() + 10, area.bottom() - 10), false, true},
        {QPoint(area.right() - 10, area.top() + 10), true, false},
    };
    for (const Case& c : cases) {
        DayBox* box = DayBox::open(state, D(9, 2, 1993), c.at, &parent);
        ASSERT_NE(box, nullptr);
        const QRect g = box->frameGeometry();
        EXPECT_TRUE(area.contains(g)) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(g.left() < c.at.x(), c.left) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(g.top() < c.at.y(), c.up) << c.at.x() << "," << c.at.y();
        box->close();
        QCoreApplication::processEvents();
    }
}

}  // namespace
}  // namespace varnola
