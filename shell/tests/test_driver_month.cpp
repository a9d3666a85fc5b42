// The Month view through the driver on a calendar set up as the program does it: what the
// cells list against the store, navigation, the drop of the ToDo icon, and the press-and-hold
// popup.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <set>

#include "platform/store_files.h"
#include "dates/caldate.h"
#include "shell/tests/driver_support.h"
#include "store/activity_store.h"
#include "store/resources.h"
#include "store/store_ops.h"
#include "store/tests/task_builders.h"
#include "views/month/month_paint.h"

namespace varnola {
namespace {

// Writes Activities straight into a temporary calendar through the store, then plays scripts in
// the program on the same home directory and checks the text the driver prints. SetUp prepares the
// calendar, the user's defaults and the INI file, since the program reads them when a script
// starts it. A test that needs Activities adds them through ctx before its run. The two mouse
// tests first call day_point, which spends a run of its own on measuring the view.
constexpr uint32_t kUser = 0x40000005;
constexpr uint32_t kOther = 0x40000077;

using testing::D;
using testing::task;

class DriverMonth : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        dir = (home.path() + "/cal").toStdString();
        ASSERT_TRUE(testing::make_calendar(home, dir));
        ASSERT_EQ(store.store_init(34, 34, 4), 0);
        ctx.store = &store;
        ctx.calendar_dir = dir;
        ctx.user = kUser;
        // New Activities are not private for this user.
        const CalendarDb db{store, dir};
        // The record is read, one field changed and the whole written back, so the user's other
        // settings stay as make_calendar left them.
        UserConfigRecord config;
        ASSERT_TRUE(read_config(db, kUser, config));
        config.dialog_defaults = 2;
        ASSERT_TRUE(write_config(db, config));
        // Month view first.
        QFile ini(testing::settings_dir(home) + "/VARNOLA.INI");
        // Append keeps whatever the file already holds; opening it with WriteOnly alone would
        // empty it.
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("[TIMEGRANULARITY]\nTIMEGRANULARITY=15\n");
        // Closed at once so that the buffered text is in the file before Profile works on the same
        // path.
        ini.close();
        Profile profile(system_file_io(),
                        (testing::settings_dir(home) + "/VARNOLA.INI").toStdString());
        ASSERT_EQ(profile.write_int("VIEW", "VIEW", 3), 0);
    }
    // An ASSERT here leaves this helper and not the test: a failed add is recorded, and the test
    // still goes on to its run.
    void add(TaskRecord r, std::vector<uint32_t> ids) {
        ActivityDraft d{std::move(r), {}};
        ASSERT_TRUE(add_activity(ctx, d, ids));
    }
    // The second argument is the time the program is to take for the present, so the month shown
    // does not depend on the day the tests run.
    testing::ScriptRun run(const QString& script, const QString& now) {
        return testing::run_script(script, home, {}, now);
    }
    // The centre of a day's cell in the Month view grid of an 800 x 600 main window.
    QPoint day_point(int day, int month, int year) {
        const testing::ScriptRun r =
            run("resize VARNOLA 800 600\nstate 230\n", "1993-02-03T10:00:00");
        const QRegularExpression geometry(R"(geometry=(-?\d+),(-?\d+) (\d+)x(\d+))");
        const auto m = geometry.match(r.out);
        // EXPECT, because ASSERT cannot be used in a function that returns a value. Without a
        // match the captures are empty, toInt gives 0 and the grid is worked out for an area of 0
        // x 0.
        EXPECT_TRUE(m.hasMatch()) << r.out.toStdString();
        // Closing the window asks for a maximised start next time; the next run is to have
        // the size measured here.
        Profile ini(system_file_io(), (testing::settings_dir(home) + "/VARNOLA.INI").toStdString());
        EXPECT_EQ(ini.write_int("VIEW", "SHOW", 1), 0);
        // Just the size is taken over. The mouse steps give points relative to window 230, so its
        // position on the screen must not be added.
        const QRect area(0, 0, m.captured(3).toInt(), m.captured(4).toInt());
        const GridGeometry g = grid_geometry(area, grid_style::kMonthViewGrid);
        // The cell depends on the weekday the month begins on: 1 February 1993 is a Monday. The
        // month passed in must be the one the later run shows, or the point lies in another day's
        // cell.
        return day_cell(g, day, first_weekday_of(month, year)).center();
    }

    // Declared first and so destroyed last: the directory is removed after the store that works on
    // files in it.
    QTemporaryDir home;
    std::string dir;
    RecordStore store{system_file_io(), StoreOptions{10000, false}};
    ActivityContext ctx;
};

// From 31 January one step leads to 28 February, as there is no 31st, and the next to 28 March: a
// step counts from the clamped day, not from the day first chosen.
TEST_F(DriverMonth, ListsWhatTheStoreHoldsAndStepsByClampedMonths) {
    add(task(TaskRecord::kKindSchedule, D(4, 1, 1993), D(4, 1, 1993), "Kick-off"), {kUser});
    // The ampersand and the tab have to reach the cell unchanged.
    add(task(TaskRecord::kKindToDo, D(31, 1, 1993), D(31, 1, 1993), "Month end & tabs\there"),
        {kUser});
    add(task(TaskRecord::kKindEvent, D(30, 1, 1993), D(2, 2, 1993), "Fair"), {kUser});
    // Filed under kOther alone. Whole sets are compared below, so a cell that listed it would show
    // up as an extra entry.
    add(task(TaskRecord::kKindSchedule, D(12, 1, 1993), D(12, 1, 1993), "Not mine"), {kOther});
    add(task(TaskRecord::kKindSchedule, D(16, 2, 1993), D(16, 2, 1993), "February"), {kUser});
    const testing::ScriptRun r =
        run("state 230\n"
            "expect 1590 text Next Month\\tCtl+Dn Arrow\n"
            "run 1590\n"
            "expect CalendarsWnd currentDate 2/28/1993\n"
            "expect 230 shownMonth 2/1993\n"
            "state 230\n"
            "run 1590\n"
            "expect CalendarsWnd currentDate 3/28/1993\n"
            "expect 1590 text Next Month\\tCtl+Dn Arrow\n",
            "1993-01-31T10:00:00");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();

    std::set<std::string> want;
    // The expected entries come from the store and take the form the cells print, day, colon and
    // description, as in "4: Kick-off".
    scan_activities(ctx, kUser, 23, D(1, 1, 1993), D(31, 1, 1993), [&](const TaskRecord& t) {
        if (t.start_date.month == 1)
            want.insert(std::to_string(t.start_date.day) + ": " + t.description);
        return 1;
    });
    // Section 1 is what follows the first visibleTexts=, printed by the first state step before
    // any navigation; the cut at the newline leaves that one line.
    const QString first = r.out.section("visibleTexts=", 1, 1).section('\n', 0, 0);
    // The printed list is split at commas, so no description in this test may hold one.
    std::set<std::string> got;
    // The driver prints a tab as "\t".
    for (const QString& s : first.split(','))
        got.insert(QString(s).replace("\\t", "\t").toStdString());
    EXPECT_EQ(got, want) << first.toStdString();
    // The newline makes this the whole list for February: the Fair, which runs on to 2 February,
    // is not listed there again.
    EXPECT_TRUE(r.out.contains("visibleTexts=16: February\n")) << r.out.toStdString();
}

TEST_F(DriverMonth, DroppingTheToDoIconOnADayPreparesAToDoForTheUser) {
    const QPoint p = day_point(12, 2, 1993);
    // The button goes down on the icon, window 2281, but is moved and released over the grid,
    // window 230. Each arg call replaces both places of its marker, so two calls fill four.
    const testing::ScriptRun r = run(QStringLiteral("resize VARNOLA 800 600\n"
                                                    "mouse press 2281 5 5\n"
                                                    "mouse move 230 %1 %2\n"
                                                    "mouse release 230 %1 %2\n"
                                                    "state CalendarsWnd\n")
                                         .arg(p.x())
                                         .arg(p.y()),
                                     "1993-02-03T10:00:00");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    const QString hex = r.out.section("preparedRecord=", 1, 1).section('\n', 0, 0);
    const QByteArray b = QByteArray::fromHex(hex.toLatin1());
    ASSERT_EQ(b.size(), 215) << r.out.toStdString();
    // QByteArray holds char, which may be signed; the cast makes bytes from 0x80 up compare as
    // positive numbers.
    auto byte = [&](int i) { return uint8_t(b[i]); };
    EXPECT_EQ(byte(34), 1);
    // Day, month and then the year with its low byte first: 0x0c is 12, 0x02 is February, 0x07c9
    // is 1993. The length is passed because such literals may hold zero bytes, where the
    // constructor would otherwise stop.
    EXPECT_EQ(b.mid(139, 4), QByteArray("\x0c\x02\xc9\x07", 4));  // 12 February 1993
    EXPECT_EQ(b.mid(135, 4), QByteArray("\x00\x00\x09\x00", 4));  // 9:00, the default start
    EXPECT_EQ(b.mid(153, 4), QByteArray("\x0f\x00\x00\x00", 4));  // TIMEGRANULARITY 15
    EXPECT_EQ(byte(194), 4);
    // The closing zero is compared as well, so a longer name with the same beginning does not
    // pass.
    EXPECT_EQ(b.mid(159, 5), QByteArray("Bond\0", 5));
    EXPECT_TRUE(r.out.contains("preparedResources=0x40000005\n")) << r.out.toStdString();
}

TEST_F(DriverMonth, HoldingTheButtonOnADayOpensThePopupWithTheDaysActivities) {
    add(task(TaskRecord::kKindToDo, D(9, 2, 1993), D(9, 2, 1993), "Buy milk"), {kUser});
    add(task(TaskRecord::kKindSchedule, D(9, 2, 1993), D(9, 2, 1993), "Dentist", 14), {kUser});
    add(task(TaskRecord::kKindEvent, D(8, 2, 1993), D(10, 2, 1993), "Conference"), {kUser});
    const QPoint p = day_point(9, 2, 1993);
    // The first press is released after 400 ms. With the 300 ms that follow, 700 ms have passed,
    // more than the 600 ms the second press is held, so a timer that outlived the release would
    // have opened the popup by then. The second press is not released before the state is read.
    const testing::ScriptRun r = run(QStringLiteral("resize VARNOLA 800 600\n"
                                                    "mouse press 230 %1 %2\n"
                                                    "sleep 400\n"
                                                    "mouse release 230 %1 %2\n"
                                                    "sleep 300\n"
                                                    "wait-closed DAYBOX 10\n"
                                                    "mouse press 230 %1 %2\n"
                                                    "sleep 600\n"
                                                    "wait-open DAYBOX 10\n"
                                                    "state DAYBOX\n")
                                         .arg(p.x())
                                         .arg(p.y()),
                                     "1993-02-03T10:00:00");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(
        "visibleTexts=<EVENT> Conference,<TODO> Buy milk,  2:00PM -   3:30PM Dentist\n"))
        << r.out.toStdString();
}

}  // namespace
}  // namespace varnola
