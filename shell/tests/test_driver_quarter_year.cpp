// The Quarter and Year views through the driver on a calendar set up as the program does it:
// the View menu reaches both, the grids' marks against what is stored, the filter items, and
// the screens looked at.

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "platform/store_files.h"
#include "shell/tests/driver_support.h"
#include "store/activity_store.h"
#include "store/resources.h"
#include "store/store_ops.h"
#include "store/tests/task_builders.h"

namespace varnola {
namespace {

// SetUp reads and rewrites this user's configuration, so the calendar from make_calendar must
// already hold a user with this id.
constexpr uint32_t kUser = 0x40000005;

using testing::D;
using testing::task;

// Keeps its own store open on the calendar directory for the whole test, beside the program that
// the script drives on the same files.
class DriverQuarterYear : public ::testing::Test {
  protected:
    // The order counts: the calendar must exist before its configuration is read and Resources are
    // added. A failed ASSERT in SetUp keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        dir = (home.path() + "/cal").toStdString();
        ASSERT_TRUE(testing::make_calendar(home, dir));
        ASSERT_EQ(store.store_init(34, 34, 4), 0);
        ctx.store = &store;
        ctx.calendar_dir = dir;
        ctx.user = kUser;
        const CalendarDb db{store, dir};
        // No assigned pass: each Activity is marked for its own Resource alone.
        UserConfigRecord config;
        // Read, changed in one field and written back, so the rest of the user's configuration
        // stays as the setup left it.
        ASSERT_TRUE(read_config(db, kUser, config));
        config.type_filter = 0x07;
        ASSERT_TRUE(write_config(db, config));
        ASSERT_EQ(add_resource(db, "Board Room", kUser, &room), ResourceResult::Done);
        ASSERT_EQ(add_resource(db, "Hall", kUser, &hall), ResourceResult::Done);
    }
    // An ASSERT that fails here leaves just this helper. The test is marked as failed but its body
    // goes on.
    void add(TaskRecord r, std::vector<uint32_t> ids) {
        ActivityDraft d{std::move(r), {}};
        ASSERT_TRUE(add_activity(ctx, d, ids));
    }
    testing::ScriptRun run(const QString& script) {
        // The fixed clock decides which months the views show: 12 January 1993 gives December to
        // February in the Quarter view and 1993 in the Year view.
        return testing::run_script(script, home, {}, "1993-01-12T10:00:00");
    }
    // Screenshots go to the artifacts folder when there is one, to be looked at.
    QString shot(const char* name) const {
        // Without the variable the pictures go into the temporary home and vanish with it. The
        // test uses the same function to find them again.
        return qEnvironmentVariable("VARNOLA_ARTIFACTS", home.path()) + "/" + name;
    }

    // Declared first and so destroyed last, after the store that works on files inside it.
    QTemporaryDir home;
    std::string dir;
    RecordStore store{system_file_io(), StoreOptions{10000, false}};
    ActivityContext ctx;
    uint32_t room = 0, hall = 0;
};

TEST_F(DriverQuarterYear, BothViewsMarkWhatIsStoredForWhomTheyShow) {
    // Crosses a month end, so one Activity has to mark two grids: 30 and 31 in January, 1 and 2 in
    // February.
    add(task(TaskRecord::kKindSchedule, D(30, 1, 1993), D(2, 2, 1993), "Across"), {kUser});
    // Crosses the year end: 28 to 31 December 1992 and 1 to 3 January 1993. The Year view shows
    // the first part only after stepping back to 1992.
    add(task(TaskRecord::kKindEvent, D(28, 12, 1992), D(3, 1, 1993), "Over New Year"), {kUser});
    TaskRecord weekly = task(TaskRecord::kKindSchedule, D(7, 12, 1992), D(7, 12, 1992), "Weekly");
    weekly.flags = TaskRecord::kFlagRepeats;
    weekly.repeat_param = 2;  // Mondays
    weekly.repeat_first = D(7, 12, 1992);
    // The last date is itself a Monday and counts, so February has marks on 1, 8 and 15 but none
    // on 22.
    weekly.repeat_last = D(15, 2, 1993);
    // Marks combine as bits. In the Quarter view 1 February is 1 for the user's Schedule plus 8
    // for the Room's, giving 9, and 28 December is 4 plus 8, giving 12. In the Year view the
    // Room's Schedule counts as 1 too, so the same days show 1 and 5.
    add(weekly, {room});
    // The Hall is left out of select-resources, so 20 January has no mark in the Quarter view but
    // shows as 20:2 in the Year view.
    add(task(TaskRecord::kKindToDo, D(20, 1, 1993), D(20, 1, 1993), "Hall's ToDo"), {hall});
    // Eight hex digits padded with zeros, so an id of 0x2a is written 0x0000002a.
    const QString room_id = QStringLiteral("0x%1").arg(room, 8, 16, QChar('0'));
    // The filter items are toggles and their state carries on through the script, so each is
    // chosen a second time to restore it. In the Quarter view 1649 takes away the user's marks and
    // 1650 the Room's. In the Year view 1650 changes nothing, and 1649 empties the grid.
    const testing::ScriptRun r =
        run(QStringLiteral("resize VARNOLA 1000 700\n"
                           "select-resources %1\n"
                           "menu 1508\n"
                           "expect VARNOLA viewMode 4\n"
                           "expect 700 shownMonth 12/1992\n"
                           "expect 701 shownMonth 2/1993\n"
                           "expect 702 shownMonth 1/1993\n"
                           // The Room's weekly Schedule (8) beside the user's Event and Schedule;
                           // the Hall is not selected.
                           "expect 700 marks 7:8,14:8,21:8,28:12,29:4,30:4,31:4\n"
                           "expect 702 marks 1:4,2:4,3:4,4:8,11:8,18:8,25:8,30:1,31:1\n"
                           "expect 701 marks 1:9,2:1,8:8,15:8\n"
                           "screenshot CalendarsWnd %2\n"
                           "menu 1649\n"
                           "expect 702 marks 4:8,11:8,18:8,25:8\n"
                           "menu 1649\n"
                           "menu 1650\n"
                           "expect 702 marks 1:4,2:4,3:4,30:1,31:1\n"
                           "menu 1650\n"
                           "menu 1509\n"
                           "expect VARNOLA viewMode 5\n"
                           // Everyone's Activities with the user's bits, the Hall's too.
                           "expect 400 marks 1:4,2:4,3:4,4:1,11:1,18:1,20:2,25:1,30:1,31:1\n"
                           "expect 401 marks 1:1,2:1,8:1,15:1\n"
                           "expect 411 shownMonth 12/1993\n"
                           "expect 411 marks \n"
                           "screenshot CalendarsWnd %3\n"
                           "menu 1650\n"
                           "expect 401 marks 1:1,2:1,8:1,15:1\n"
                           "menu 1649\n"
                           "expect 400 marks \n"
                           "menu 1649\n"
                           "menu 1650\n"
                           "run 1588\n"
                           "expect 400 shownMonth 1/1992\n"
                           "expect 411 marks 7:1,14:1,21:1,28:5,29:4,30:4,31:4\n"
                           "run 1589\n"
                           "expect CalendarsWnd currentDate 1/12/1992\n"
                           "menu 1507\n"
                           "expect VARNOLA viewMode 3\n"
                           "quit\n")
                .arg(room_id, shot("driver_quarter.png"), shot("driver_year.png")));
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    for (const char* name : {"driver_quarter.png", "driver_year.png"}) {
        const QImage image(shot(name));
        ASSERT_FALSE(image.isNull()) << name;
        // The window was resized to 1000 wide, so a view that failed to fill it would fall short
        // of this.
        EXPECT_GT(image.width(), 900) << name;
    }
}

}  // namespace
}  // namespace varnola
