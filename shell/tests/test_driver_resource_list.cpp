// The Resource List through the driver on a calendar set up as the program does it: its rows
// choose whose Activities the Month view lists, and New... adds a Resource to the store.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/store_files.h"
#include "shell/tests/driver_support.h"
#include "store/activity_store.h"
#include "store/resources.h"
#include "store/store_ops.h"
#include "store/tests/task_builders.h"

namespace varnola {
namespace {

constexpr uint32_t kUser = 0x40000005;

using testing::D;
using testing::task;

class DriverResourceList : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        dir = (home.path() + "/cal").toStdString();
        ASSERT_TRUE(testing::make_calendar(home, dir));
        ASSERT_EQ(store.store_init(34, 34, 4), 0);
        ctx.store = &store;
        ctx.calendar_dir = dir;
        ctx.user = kUser;
        const CalendarDb db{store, dir};
        ASSERT_EQ(add_resource(db, "Board Room", kUser, &room), ResourceResult::Done);
        ASSERT_EQ(add_resource(db, "Projector", kUser, &projector), ResourceResult::Done);
    }
    void add(TaskRecord r, std::vector<uint32_t> ids) {
        ActivityDraft d{std::move(r), {}};
        EXPECT_TRUE(add_activity(ctx, d, ids));
    }
    testing::ScriptRun run(const QString& script) {
        return testing::run_script(script, home, {}, "1993-01-10T10:00:00");
    }

    QTemporaryDir home;
    std::string dir;
    RecordStore store{system_file_io(), StoreOptions{10000, false}};
    ActivityContext ctx;
    uint32_t room = 0;
    uint32_t projector = 0;
};

TEST_F(DriverResourceList, SelectedRowsReachTheMonthViewAndNewAddsTheNextId) {
    add(task(TaskRecord::kKindSchedule, D(12, 1, 1993), D(12, 1, 1993), "Board meeting"), {room});
    add(task(TaskRecord::kKindSchedule, D(14, 1, 1993), D(14, 1, 1993), "Slides"), {projector});
    const auto r = run(
        "resize VARNOLA 800 600\nrun 1507\n"
        "run 1514\nwait-open ResourceList\nexpect 3007/1514 checked true\n"
        "expect CalendarsWnd selectedResources 0x40000005\n"
        "toggle ResourceList/100 Board Room\n"
        "toggle ResourceList/100 Projector\n"
        "expect CalendarsWnd selectedResources 0x40000005,0x81000006,0x81000007\n"
        "state 230\n"
        "toggle ResourceList/100 Projector\n"
        "expect CalendarsWnd selectedResources 0x40000005,0x81000006\n"
        "state 230\n"
        "screenshot ResourceList resource_list_window.png\n"
        "click ResourceList/14\nwait-open 2064\n"
        "screenshot 2064 resource_dialog.png\n"
        "answer ok\nclick 2064/1\n"
        "expect-message Invalid Resource name.\n"
        "type 2064/101 Room 1\nclick 2064/1\nwait-closed 2064\n"
        "click ResourceList/2\nwait-closed ResourceList\nexpect 3007/1514 checked false\nquit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    const QString out = r.out;
    const qsizetype first = out.indexOf("[10] state 230");
    const qsizetype second = out.indexOf("[13] state 230");
    ASSERT_TRUE(first > 0 && second > first) << out.toStdString();
    const QString both = out.mid(first, second - first);
    const QString one = out.mid(second);
    EXPECT_TRUE(both.contains("12: Board meeting") && both.contains("14: Slides"))
        << both.toStdString();
    EXPECT_TRUE(one.contains("12: Board meeting") && !one.contains("Slides")) << one.toStdString();
    EXPECT_EQ(find_by_name(CalendarDb{store, dir}, "Room 1", NameScope::ResourcesOnly),
              0x81000008u);
}

}  // namespace
}  // namespace varnola
