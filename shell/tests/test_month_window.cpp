// The main window in the Month view on a populated calendar: the container's commands
// through the dispatcher, the menu left without the views not offered, and screenshots.

#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

#include "shell/main_window.h"
#include "shell/view_wiring.h"
#include "views/month/calendar_wnd.h"
#include "views/tests/view_fixture.h"
#include "views/vcr_tool_wnd.h"
#include "views/view_container.h"

namespace varnola {
namespace {

using testing::D;
using testing::kRoom;
using testing::kUser;
using testing::task;

// Supplies the February 1993 calendar that the counts in the test rest on: 28 daily Activities, 7
// interviews and one done to-do for the user, and 7 bookings for the Room, 43 in all.
class MonthWindow : public testing::ViewFixture {
  protected:
    void populate() {
        const char* texts[] = {"Staff meeting",  "Call the bank & insurer",
                               "Lunch with Ann", "Budget review",
                               "Dentist",        "Quarterly report due"};
        for (int day = 1; day <= 28; day += 1) {
            // The test for 3 comes first, so day 15 is a to-do although 5 divides it too. Day 10
            // is an event and day 7 a schedule.
            const uint8_t kind = day % 3 == 0   ? TaskRecord::kKindToDo
                                 : day % 5 == 0 ? TaskRecord::kKindEvent
                                                : TaskRecord::kKindSchedule;
            add(task(kind, D(day, 2, 1993), D(day, 2, 1993), texts[day % 6], 8 + day % 8), {kUser});
            // Days 4, 8 and so on to 28 get a booking, seven in all; the test expects exactly that
            // number once the user's own Activities are hidden.
            if (day % 4 == 0)
                add(task(TaskRecord::kKindSchedule, D(day, 2, 1993), D(day, 2, 1993),
                         "Room 2 booked", 13),
                    {kRoom});
        }
        // With the daily one this puts eight Activities on the 17th, a crowded cell for the grid
        // to lay out.
        for (int i = 0; i < 7; ++i)
            add(task(TaskRecord::kKindSchedule, D(17, 2, 1993), D(17, 2, 1993),
                     "Interview " + std::to_string(i + 1), 9 + i),
                {kUser});
        TaskRecord done = task(TaskRecord::kKindToDo | TaskRecord::kKindDone, D(10, 2, 1993),
                               D(10, 2, 1993), "Renew passport");
        add(done, {kUser});
        state.selected_resources = {kUser, kRoom};
        state.start_at(D(10, 2, 1993));
        // Today is fixed as well, so the result does not depend on the day the test is run.
        state.today = D(10, 2, 1993);
    }
};

TEST_F(MonthWindow, CommandsReachTheContainerAndTheMonthIsShown) {
    populate();
    // Declared before the window, which is built on it, so that it is destroyed after the window.
    MainWindowContext context;
    MainWindow window(context);
    auto* container = new ViewContainer(state);
    attach_view_container(window, container);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(container->view_mode(), 3);
    for (int view : {1505, 1506, 1507, 1508, 1509, 1510})
        EXPECT_TRUE(window.menu_action(view)->isVisible()) << view;
    const QString next_text = window.menu_action(1590)->text();
    ASSERT_NE(window.control_bar(), nullptr);
    EXPECT_EQ(window.control_bar()->property("commands").toString(), "1588,1589,1590,1591");

    EXPECT_FALSE(window.control_bar()->property("floating").toBool());
    // The same command floats the bar and docks it again, so the second dispatch restores the
    // state the rest of the test started from.
    window.dispatch(1547);
    EXPECT_TRUE(window.control_bar()->property("floating").toBool());
    window.dispatch(1547);
    EXPECT_FALSE(window.control_bar()->property("floating").toBool());

    // Moves one month on and keeps the day, 2/10 to 3/10. The menu text must not change with the
    // date, and 1589 then leads back to February.
    window.dispatch(1590);
    EXPECT_EQ(container->current_date_text(), "3/10/1993");
    EXPECT_EQ(window.menu_action(1590)->text(), next_text);
    window.dispatch(1589);
    EXPECT_EQ(container->month_grid()->shown_month_text(), "2/1993");
    // "&Self" off: only the Room's Activities stay listed.
    window.dispatch(1649);
    // Lets queued events run, so that the grid is read after the change of filter has reached it.
    QCoreApplication::processEvents();
    for (const QString& line : container->month_grid()->visible_texts())
        EXPECT_TRUE(line.endsWith("Room 2 booked")) << line.toStdString();
    EXPECT_EQ(container->month_grid()->visible_texts().size(), 7);
    window.dispatch(1649);
    QCoreApplication::processEvents();
    // More than 30 can be reached only with the user's Activities back, as the Room has 7. The
    // bound stays below the 43 stored, so a full cell need not list everything.
    EXPECT_GT(container->month_grid()->visible_texts().size(), 30);
    window.dispatch(1511);
    // The assertion guards the next line, which reads through the optional.
    ASSERT_TRUE(container->prepared().has_value());
    EXPECT_EQ(container->prepared()->record.kind, TaskRecord::kKindToDo);

    for (QSize size : {QSize(800, 600), QSize(1280, 800)}) {
        window.resize(size);
        // Runs the event loop for a moment, so that the new size is laid out and painted before
        // the picture is taken.
        QTest::qWait(50);
        EXPECT_TRUE(container->month_grid()->isVisible());
        testing::save_grab(
            &window, QStringLiteral("month_window_%1x%2").arg(size.width()).arg(size.height()));
    }
}

}  // namespace
}  // namespace varnola
