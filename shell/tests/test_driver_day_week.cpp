// The Day view and the Week view through the driver on a calendar set up as the program does
// it: the user, two Resources and another user.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "dates/caldate.h"
#include "platform/store_files.h"
#include "shell/tests/driver_support.h"
#include "store/activity_store.h"
#include "store/resources.h"
#include "store/store_ops.h"
#include "store/tests/task_builders.h"

namespace varnola {
namespace {

constexpr uint32_t kUser = 0x40000005;
constexpr uint32_t kOther = 0x40000077;

using testing::D;
using testing::task;

class DriverDayWeek : public ::testing::Test {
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
        UserConfigRecord config;
        ASSERT_TRUE(read_config(db, kUser, config));
        config.dialog_defaults = 2;
        ASSERT_TRUE(write_config(db, config));
        ASSERT_EQ(add_resource(db, "Board Room", kUser, &room), ResourceResult::Done);
        ASSERT_EQ(add_resource(db, "Projector", kUser, &projector), ResourceResult::Done);
        QFile ini(testing::settings_dir(home) + "/VARNOLA.INI");
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("[TIMEGRANULARITY]\nTIMEGRANULARITY=15\n");
    }
    uint32_t add(TaskRecord r, std::vector<uint32_t> ids) {
        ActivityDraft d{std::move(r), {}};
        EXPECT_TRUE(add_activity(ctx, d, ids));
        return d.record.serial;
    }
    testing::ScriptRun run(const QString& script, const QString& now = "1993-04-04T10:00:00") {
        return testing::run_script(script, home, {}, now);
    }
    QString ids() const {
        return QStringLiteral("0x%1,0x%2,0x%3")
            .arg(room, 8, 16, QChar('0'))
            .arg(projector, 8, 16, QChar('0'))
            .arg(kOther, 8, 16, QChar('0'));
    }

    QTemporaryDir home;
    std::string dir;
    RecordStore store{system_file_io(), StoreOptions{10000, false}};
    ActivityContext ctx;
    uint32_t room = 0;
    uint32_t projector = 0;
};

// Field i of a row as the driver prints it.
QString field(const QString& row, int i) { return row.split("\\t").value(i); }

// The rows the Day view's state prints after the line naming them.
QStringList rows_of(const QString& out) {
    const QRegularExpression re(R"(\n  rows=([^\n]*))");
    QStringList all;
    auto it = re.globalMatch(out);
    while (it.hasNext()) all << it.next().captured(1);
    return all;
}

TEST_F(DriverDayWeek, RowsShowWhatTheStoreHoldsForTheUserAndTheSelectedResources) {
    add(task(TaskRecord::kKindSchedule, D(4, 4, 1993), D(4, 4, 1993), "Budget review"),
        {kUser, room});
    add(task(TaskRecord::kKindToDo, D(4, 4, 1993), D(4, 4, 1993), "File taxes"), {kUser});
    add(task(TaskRecord::kKindEvent, D(4, 4, 1993), D(4, 4, 1993), "Open day"), {kUser});
    ActivityContext other = ctx;
    other.user = kOther;
    TaskRecord secret =
        task(TaskRecord::kKindSchedule, D(4, 4, 1993), D(4, 4, 1993), "Salary talk", 14);
    secret.flags |= TaskRecord::kFlagPrivate;
    ActivityDraft d{secret, {}};
    ASSERT_TRUE(add_activity(other, d, {kOther}));

    const auto r = run("resize VARNOLA 800 600\nselect-resources " + ids() +
                       "\nrun 1505\nstate DAYSVIEWCLASS\n"
                       // Resources only, then Self only.
                       "run 1649\nstate DAYSVIEWCLASS\nrun 1649\nrun 1650\nstate DAYSVIEWCLASS\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    const QStringList states = rows_of(r.out);
    ASSERT_EQ(states.size(), 3) << r.out.toStdString();
    const QStringList both = states[0].split(',');
    // Entry order: the ToDo (kind 1), the Schedules by start time, the Event.
    ASSERT_EQ(both.size(), 5) << states[0].toStdString();
    EXPECT_EQ(field(both[0], 0), "Ann Example");
    EXPECT_EQ(field(both[0], 1), "04/04/1993");
    EXPECT_EQ(field(both[0], 2), "");
    EXPECT_EQ(field(both[0], 3), "B");
    EXPECT_EQ(field(both[0], 4), "File taxes");
    int budget = 0;
    for (const QString& row : both) {
        if (field(row, 4) != "Budget review") continue;
        ++budget;
        EXPECT_TRUE(field(row, 2).contains(" : ")) << row.toStdString();
        EXPECT_EQ(field(row, 3), "");
    }
    EXPECT_EQ(budget, 2) << "one row per copy";
    EXPECT_TRUE(states[0].contains("Board Room\\t04/04/1993"));
    EXPECT_TRUE(states[0].contains("\\tPrivate Schedule. Description hidden."))
        << states[0].toStdString();
    EXPECT_FALSE(states[0].contains("Salary"));
    const QString event = both.last();
    EXPECT_EQ(field(event, 4), "Open day");
    EXPECT_EQ(field(event, 2), "");
    EXPECT_EQ(field(event, 3), "");

    // Resources only: the Room's copy and the other user's Schedule.
    EXPECT_EQ(states[1].split(',').size(), 2) << states[1].toStdString();
    EXPECT_TRUE(states[1].contains("Board Room")) << states[1].toStdString();
    EXPECT_FALSE(states[1].contains("Ann Example"));
    // Self only: the user's three, the shared Schedule once.
    EXPECT_EQ(states[2].split(',').size(), 3) << states[2].toStdString();
    EXPECT_EQ(states[2].count("Budget review"), 1);
}

TEST_F(DriverDayWeek, TitlesTypeBoxesAndTheNarrowLayout) {
    add(task(TaskRecord::kKindSchedule, D(30, 3, 1993), D(30, 3, 1993), "Budget review"), {kUser});
    add(task(TaskRecord::kKindToDo, D(31, 3, 1993), D(31, 3, 1993), "File taxes"), {kUser});
    // In the Week view (800 x 475 inside the window) a left release on Monday and a right
    // release on Thursday select the range; the Day view then lists it.
    const auto r =
        run("resize VARNOLA 800 600\nrun 1505\nexpect DAYSVIEWCLASS title April 4 1993\n"
            "run 1506\nmouse release 200 100 50\nmouse release 200 600 50 right\n"
            "run 1505\nexpect DAYSVIEWCLASS title March 29, 1993 To April 1, 1993\n"
            "state DAYSVIEWCLASS\n"
            // Only Schedule checked.
            "click 807\nclick 808\nstate DAYSVIEWCLASS\n"
            "click 806\nstate DAYSVIEWCLASS\n"
            "click 806\n"
            // Narrow: the grid goes, the boxes move under the list.
            "resize VARNOLA 300 600\nstate DAYSVIEWCLASS\nstate 806\nstate 801\nquit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    const QStringList states = rows_of(r.out);
    ASSERT_EQ(states.size(), 4) << r.out.toStdString();
    EXPECT_EQ(states[0].split(',').size(), 2) << states[0].toStdString();
    EXPECT_EQ(states[1].split(',').size(), 1);
    EXPECT_TRUE(states[1].contains("Budget review"));
    EXPECT_EQ(states[2], "") << "no type checked lists nothing";
    EXPECT_TRUE(r.out.contains("gridVisible=false")) << r.out.toStdString();
    const QRegularExpression day_geometry(
        R"(class=varnola::DayView\n.*\n.*\n  geometry=0,0 (\d+)x(\d+))");
    const auto m = day_geometry.match(r.out.mid(r.out.lastIndexOf("state DAYSVIEWCLASS")));
    ASSERT_TRUE(m.hasMatch()) << r.out.toStdString();
    const int H = m.captured(2).toInt();
    EXPECT_TRUE(r.out.contains(QStringLiteral("geometry=7,%1 ").arg(H - 40)))
        << r.out.toStdString();

    // The type filter the boxes set is the stored one: only Schedule, 0x02 at byte 60.
    UserConfigRecord config;
    ASSERT_TRUE(read_config(CalendarDb{store, dir}, kUser, config));
    EXPECT_EQ(config.type_filter, 0x02);
}

TEST_F(DriverDayWeek, TheWeekOfASundayRunsFromMondayAndItsBoxesHoldTheirDays) {
    add(task(TaskRecord::kKindSchedule, D(29, 3, 1993), D(29, 3, 1993), "Kick-off"), {kUser});
    add(task(TaskRecord::kKindToDo, D(3, 4, 1993), D(3, 4, 1993), "Shopping"), {kUser});
    add(task(TaskRecord::kKindEvent, D(28, 3, 1993), D(30, 3, 1993), "Fair"), {kUser});
    add(task(TaskRecord::kKindToDo, D(5, 4, 1993), D(5, 4, 1993), "Next week"), {kUser});
    const auto r =
        run("resize VARNOLA 800 600\nrun 1506\nstate 200\ntexts 200\n"
            // The bottom right box: its upper half is Saturday, its lower half Sunday.
            "mouse release 200 600 360\nexpect CalendarsWnd currentDate 4/3/1993\n"
            "mouse release 200 600 460\nexpect CalendarsWnd currentDate 4/4/1993\n"
            "key Ctrl+Down\nexpect 200 weekStart 4/5/1993\nkey Ctrl+Up\nexpect 200 weekStart "
            "3/29/1993\n"
            "key Ctrl+PgUp\nexpect CalendarsWnd currentDate 3/4/1993\n"
            "run 1505\nrun 1506\nquit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("weekStart=3/29/1993")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Monday:   9:00AM -  10:30AM Kick-off")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Monday: Fair"));
    EXPECT_TRUE(r.out.contains("Tuesday: Fair"));
    EXPECT_FALSE(r.out.contains("Wednesday: Fair"));
    EXPECT_TRUE(r.out.contains("Saturday: Shopping"));
    EXPECT_FALSE(r.out.contains("Next week"));
    Profile ini(system_file_io(), (testing::settings_dir(home) + "/VARNOLA.INI").toStdString());
    EXPECT_EQ(ini.load().get_int("VIEW", "VIEW", 0), 2);
}

}  // namespace
}  // namespace varnola
