// The ToDo list and the Resource List through the driver on a calendar set up as the program
// does it: what the ToDo list shows with the clock at 10 March 1993, the drops the two lists
// take or refuse, and Resource List clicks with Ctrl held, which reload nothing.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <map>

#include "platform/store_files.h"
#include "shell/tests/driver_support.h"
#include "shell/tests/store_dump.h"
#include "store/activity_store.h"
#include "store/resources.h"
#include "store/tests/task_builders.h"
#include "views/month/month_paint.h"

namespace varnola {
namespace {

// The owner id used for entries the tests give to the user, whose rows read "Ann Example". Scripts
// write it as the literal 0x40000005 and the Board Room's id as 0x81000006, so those literals have
// to be changed together with this constant and with whatever id SetUp gets for the room.
constexpr uint32_t kUser = 0x40000005;

using testing::D;
using testing::task;

// Every test here gets its own temporary calendar. Records are written directly through `store`,
// then the program is run by script on the same directory, and results are taken from the script's
// output, from a dump of the files, or from both. A failed ASSERT in SetUp keeps the test body
// from running, so the tests can rely on the calendar and the room being there.
class DriverLists : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        dir = (home.path() + "/cal").toStdString();
        ASSERT_TRUE(testing::make_calendar(home, dir));
        ASSERT_EQ(store.store_init(34, 34, 4), 0);
        // The context keeps a bare pointer to the fixture's store, so it is usable only after
        // store_init has succeeded and for as long as the fixture lives.
        ctx.store = &store;
        ctx.calendar_dir = dir;
        ctx.user = kUser;
        ASSERT_EQ(add_resource(CalendarDb{store, dir}, "Board Room", kUser, &room),
                  ResourceResult::Done);
    }
    // Stores one record held by the resources in `ids`, without going through the user interface.
    // The serial is read from the draft after add_activity has run, and tests use it to find the
    // record in a later dump. EXPECT is used because ASSERT cannot stand in a function that
    // returns a value, so a failed add still returns here.
    uint32_t add(TaskRecord r, std::vector<uint32_t> ids) {
        ActivityDraft d{std::move(r), {}};
        EXPECT_TRUE(add_activity(ctx, d, ids));
        return d.record.serial;
    }
    // The clock is part of the test input: it decides what is overdue, which date a dropped icon
    // gets and which done date is written. Without an argument it is 10 March 1993; the tests with
    // January records pass 10 January instead.
    testing::ScriptRun run(const QString& script, const QString& now = "1993-03-10T10:00:00") {
        return testing::run_script(script, home, {}, now);
    }
    // Where a day of the Month view's grid lies at a main window of 800 x 600.
    QPoint day_point(int day, int month, int year) {
        // The first call runs the whole program once just to measure the grid, and later calls in
        // the same test reuse the size. If the output did not match, the captures convert to 0,
        // the rectangle stays empty and the next call measures again.
        if (grid_area.isEmpty()) {
            // The measuring script sizes the window and picks the view with the same two commands
            // that open the scripts using these points. A script with another window size or view
            // would click on the wrong day.
            const testing::ScriptRun r = run("resize VARNOLA 800 600\nrun 1507\nstate 230\n");
            // Captures x, y, width and height in that order. Only the last two are used: mouse
            // commands take coordinates inside the grid, so "geometry=4,30 600x400" becomes a
            // rectangle of 600 by 400 at 0,0.
            const QRegularExpression geometry(R"(geometry=(-?\d+),(-?\d+) (\d+)x(\d+))");
            const auto m = geometry.match(r.out);
            EXPECT_TRUE(m.hasMatch()) << r.out.toStdString();
            // The next run is to start at the size measured here, not maximised.
            Profile ini(system_file_io(),
                        (testing::settings_dir(home) + "/VARNOLA.INI").toStdString());
            EXPECT_EQ(ini.write_int("VIEW", "SHOW", 1), 0);
            grid_area = QRect(0, 0, m.captured(3).toInt(), m.captured(4).toInt());
        }
        // The cell comes from the same geometry helpers the month painting header offers, not from
        // fixed pixels. Month and year matter only through the weekday of the 1st, which shifts
        // the day's place in the grid.
        const GridGeometry g = grid_geometry(grid_area, grid_style::kMonthViewGrid);
        return day_cell(g, day, first_weekday_of(month, year)).center();
    }
    QRect grid_area;  // the Month view grid's, measured by the first day_point

    // Declared ahead of `store` on purpose to keep: members are destroyed in reverse order, so the
    // directory is removed only after the store object is gone.
    QTemporaryDir home;
    std::string dir;
    RecordStore store{system_file_io(), StoreOptions{10000, false}};
    ActivityContext ctx;
    uint32_t room = 0;
};

// The bytes of the prepared record in a piece of a run's output.
QByteArray prepared_of(const QString& out) {
    // Takes the text after the last "preparedRecord=" up to the end of that line, so of several
    // states in one piece the latest counts. Without the marker, section returns the whole text
    // and fromHex skips what is not hex, giving meaningless bytes; callers therefore check for the
    // size of 215 before reading offsets.
    const QString hex = out.section("preparedRecord=", -1).section('\n', 0, 0);
    return QByteArray::fromHex(hex.toLatin1());
}

// The stored tasks by serial, as `varnola-store dump` prints them.
std::map<uint32_t, QByteArray> tasks_of(const std::string& dir) {
    // The key is the serial at byte 2 of the record. Records of another size are left out, and
    // because the map is ordered, its last entry is the task with the highest serial, which the
    // Paste test relies on.
    std::map<uint32_t, QByteArray> out;
    for (const QByteArray& b : testing::dump_records(QString::fromStdString(dir), "tasks"))
        if (b.size() == int(TaskRecord::kSize)) out[testing::u32_at(b, 2)] = b;
    return out;
}

TEST_F(DriverLists, ToDoListShowsTheOverdueAndTakesTheToDoIconForToday) {
    add(task(TaskRecord::kKindToDo, D(9, 3, 1993), D(9, 3, 1993), "Call the printer"), {kUser});
    add(task(TaskRecord::kKindToDo, D(10, 3, 1993), D(10, 3, 1993), "Order paper"), {kUser});
    const auto r = run(
        "resize VARNOLA 800 600\n"
        "run 1515\nwait-open ToDoList\nexpect 3007/1515 checked true\n"
        "expect ToDoList title Todo List (Ann Example)\n"
        "expect ToDoList rowLooks red,black\n"
        "state ToDoList\n"
        "screenshot ToDoList todo_list_window.png\n"
        "mouse press 2281 5 5\nmouse move ToDoList/100 40 40\nmouse release ToDoList/100 40 40\n"
        "wait-open 2009\nclick 2009/2\nwait-closed 2009\nstate CalendarsWnd\n"
        "click ToDoList/2\nwait-closed ToDoList\nexpect 3007/1515 checked false\n"
        "run 1514\nwait-open ResourceList\n"
        "mouse press 2281 5 5\nmouse move ResourceList/100 40 40\n"
        "mouse release ResourceList/100 40 40\nstate CalendarsWnd\nquit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_TRUE(
        r.out.contains("rows=03/09/1993\\tB\\tCall the printer,03/10/1993\\tB\\tOrder paper\n"))
        << r.out.toStdString();
    const QStringList parts = r.out.split("state CalendarsWnd");
    ASSERT_EQ(parts.size(), 3) << r.out.toStdString();
    const QByteArray on_todo = prepared_of(parts[1]);
    ASSERT_EQ(on_todo.size(), 215) << r.out.toStdString();
    EXPECT_EQ(uint8_t(on_todo[34]), TaskRecord::kKindToDo);
    // A date is stored as day, month and a low-byte-first year: 0a is 10, 03 is March and c9 07 is
    // 0x07c9, or 1993. The explicit length 4 is needed where the bytes contain zeros, as in the
    // time below, since the literal would otherwise end at the first one.
    EXPECT_EQ(on_todo.mid(139, 4), QByteArray("\x0a\x03\xc9\x07", 4)) << "today, 10 March 1993";
    EXPECT_EQ(on_todo.mid(139, 4), on_todo.mid(147, 4));
    // The hour is the third byte of a time, so 00 00 09 00 reads as 9 o'clock.
    EXPECT_EQ(on_todo.mid(135, 4), QByteArray("\x00\x00\x09\x00", 4)) << "the default start";
    // The Resource List refused the drop: the prepared record is the one before.
    EXPECT_EQ(prepared_of(parts[2]), on_todo);
}

// Ctrl has to go down before the double click and is let go only after the slate has opened, so
// that the click is seen with the key held. The script also checks that button 22 needs a selected
// row and that the list is enabled again once the slate has closed.
TEST_F(DriverLists, CtrlDoubleClickOnAToDoRowOpensItsWorkSlate) {
    const uint32_t todo =
        add(task(TaskRecord::kKindToDo, D(9, 3, 1993), D(9, 3, 1993), "Call the printer"), {kUser});
    const auto r =
        run("resize VARNOLA 800 600\n"
            "run 1515\nwait-open ToDoList\n"
            "expect ToDoList/22 enabled false\n"
            "select ToDoList/100 0\nexpect ToDoList/22 enabled true\n"
            "key-down Ctrl ToDoList/100\n"
            "dclick ToDoList/100 40 8\n"
            "wait-open OlePanelWnd\n"
            "key-up Ctrl ToDoList/100\n"
            "state OlePanelWnd\n"
            "screenshot OlePanelWnd todo_list_slate.png\n"
            "menu 1554\nwait-closed OlePanelWnd\n"
            "expect ToDoList enabled true\n"
            "quit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    // Field 1 is the text between the first "file=" and the next one, cut at the line end. It is
    // empty if the output has no "file=", which the check below turns into a failure before an
    // empty name is used in a path.
    const QString file = r.out.section("file=", 1, 1).section('\n', 0, 0);
    ASSERT_FALSE(file.isEmpty()) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("title=Call the printer")) << r.out.toStdString();
    // The slate is the ToDo's own: its file is in OBJ and the stored record names it.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(dir) + "/OBJ/" + file));
    const auto stored = tasks_of(dir);
    ASSERT_TRUE(stored.count(todo));
    // fromLatin1 reads up to the first zero byte, so the name in the record has to be
    // zero-terminated to compare equal.
    EXPECT_EQ(QString::fromLatin1(stored.at(todo).constData() + TaskRecord::kOffsetObjectFile),
              file);
}

// The only entry belongs to the room, so the grid's entry count tells whether a reload took place.
// With Ctrl held, the room joins the selection but the count stays 0; the plain toggle then takes
// the user out, leaves the room selected, and the count becomes 1.
TEST_F(DriverLists, ResourceListClicksWithCtrlHeldReloadNothingUntilAPlainClick) {
    add(task(TaskRecord::kKindSchedule, D(12, 3, 1993), D(12, 3, 1993), "Board meeting"), {room});
    const auto r =
        run("resize VARNOLA 800 600\nrun 1507\n"
            "run 1514\nwait-open ResourceList\n"
            "key-down Ctrl ResourceList/100\n"
            "toggle ResourceList/100 Board Room\n"
            "expect CalendarsWnd selectedResources 0x40000005,0x81000006\n"
            "expect 230 entryCount 0\n"
            "key-up Ctrl ResourceList/100\n"
            "toggle ResourceList/100 Ann Example\n"
            "expect CalendarsWnd selectedResources 0x81000006\n"
            "expect 230 entryCount 1\n"
            "quit\n");
    // The expect lines in the script are the whole test, and their outcome reaches it through the
    // exit code.
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
}

// The selection is made wider than the day that is double-clicked: 5 to 12 January is selected,
// then the 9th is opened. The list must cover the 9th alone, so "Later" on the 12th, inside the
// selection, must not appear among its rows.
TEST_F(DriverLists, DayListOfADoubleClickedDayAndItsClipboardRule) {
    add(task(TaskRecord::kKindSchedule, D(9, 1, 1993), D(9, 1, 1993), "Own meeting"), {kUser});
    // Given to the room by the user: the user assigned it but does not hold it.
    add(task(TaskRecord::kKindToDo, D(9, 1, 1993), D(9, 1, 1993), "Room's task"), {room});
    add(task(TaskRecord::kKindToDo, D(12, 1, 1993), D(12, 1, 1993), "Later"), {kUser});
    const QPoint nine = day_point(9, 1, 1993);
    const QPoint five = day_point(5, 1, 1993);
    const QPoint twelve = day_point(12, 1, 1993);
    // Known text is put on the clipboard first, so a Cut that wrongly wrote to it would show. The
    // file is closed before the run so that its buffered bytes are on disk when the script loads
    // it.
    QFile before(home.path() + "/before.txt");
    ASSERT_TRUE(before.open(QIODevice::WriteOnly));
    before.write("before");
    before.close();
    // Each arg call fills the lowest-numbered marker still left, so the calls must follow the
    // numbering: the 5th is %1 and %2, the 12th %3 and %4, the 9th %5 and %6, then the two paths.
    const auto r = run(QStringLiteral("resize VARNOLA 800 600\nrun 1507\n"
                                      "select-resources 0x81000006\n"
                                      "mouse release 230 %1 %2\nmouse release 230 %3 %4 right\n"
                                      "expect CalendarsWnd selection 1/5/1993-1/12/1993\n"
                                      "dclick 230 %5 %6\nwait-open 2036\n"
                                      "expect 2036 title January 9 1993\n"
                                      "state 2036\n"
                                      "screenshot 2036 day_list_window.png\n"
                                      "clipboard-set text/plain %7\n"
                                      "select 2036/800 0\n"
                                      "expect 2036/802 enabled true\n"
                                      "mouse press 2036/800 30 10 right\n"
                                      "click txtMenu/1\n"
                                      "dump-clipboard %8\n"
                                      "state 2036\n"
                                      "click 2036/801\nwait-closed 2036\nquit\n")
                           .arg(five.x())
                           .arg(five.y())
                           .arg(twelve.x())
                           .arg(twelve.y())
                           .arg(nine.x())
                           .arg(nine.y())
                           .arg(home.path() + "/before.txt")
                           .arg(home.path() + "/clip"),
                       "1993-01-10T10:00:00");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    // The driver prints a tab as a backslash and a t, hence the doubled backslash, and separates
    // rows with commas. The two literals join into one, so the two spaces before 9:00AM are part
    // of the expected cell.
    const QString rows =
        "rows=Board Room\\t01/09/1993\\t\\tB\\tRoom's task,Ann Example\\t01/09/1993\\t  "
        "9:00AM :  10:30AM\\t\\tOwn meeting\n";
    EXPECT_EQ(r.out.count(rows), 2) << "before and after the Cut\n" << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("range=1/9/1993-1/9/1993\n"));
    // The Cut of the Room's ToDo, which the user assigned but does not hold, left the
    // clipboard as it was and the ToDo in the store.
    QFile formats(home.path() + "/clip/formats.txt");
    // The dump lists each format with a number, and that number names the file with its bytes: "0
    // text/plain" goes with 0.bin. Comparing the whole list also catches a format that was added
    // next to the text.
    ASSERT_TRUE(formats.open(QIODevice::ReadOnly));
    EXPECT_EQ(formats.readAll().trimmed(), "0 text/plain");
    QFile text(home.path() + "/clip/0.bin");
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_EQ(text.readAll(), "before");
    ActivityDraft stored;
    EXPECT_TRUE(read_activity(ctx, 3, stored, false));
}

TEST_F(DriverLists, DayListDoneDeleteAndPasteReachTheStore) {
    const uint32_t todo =
        add(task(TaskRecord::kKindToDo, D(9, 1, 1993), D(9, 1, 1993), "Call the printer"), {kUser});
    const uint32_t meeting =
        add(task(TaskRecord::kKindSchedule, D(9, 1, 1993), D(9, 1, 1993), "Own meeting"), {kUser});
    const QPoint nine = day_point(9, 1, 1993);
    const QPoint twelve = day_point(12, 1, 1993);
    // Taken before the run because the Schedule is deleted in it; its original times are needed at
    // the end to check the pasted copy.
    const auto before = tasks_of(dir);
    ASSERT_EQ(before.size(), 2u);
    const QString todo_row = "Ann Example\\t01/09/1993\\t\\tB\\tCall the printer";
    const QString meeting_row = "Ann Example\\t01/09/1993\\t  9:00AM :  10:30AM\\t\\tOwn meeting";
    // The two row texts go in through a single arg call, which replaces %3 and %4 together, and
    // both markers are used more than once in the script.
    const auto r = run(QStringLiteral("resize VARNOLA 800 600\nrun 1507\n"
                                      "dclick 230 %1 %2\nwait-open 2036\n"
                                      "expect 2036 rows %3,%4\n"
                                      // Copy of the user's own Schedule, for the Paste below.
                                      "select 2036/800 1\n"
                                      "mouse press 2036/800 30 24 right\n"
                                      "click txtMenu/2\n"
                                      // Done of the ToDo: the question, then the reload
                                      // lists it struck after the Schedule.
                                      "select 2036/800 0\n"
                                      "answer yes\nclick 2036/803\n"
                                      "sleep 200\nexpect 2036 rows %4,%3\n"
                                      "select 2036/800 1\n"
                                      "expect 2036/803 enabled false\n"
                                      "expect 2036/802 enabled false\n"
                                      "expect 2036/804 enabled true\n"
                                      // Delete of the Schedule.
                                      "select 2036/800 0\n"
                                      "answer yes\nclick 2036/804\n"
                                      "sleep 200\nexpect 2036 rows %3\n"
                                      // Paste onto the day the window moved to.
                                      "dclick 230 %5 %6\n"
                                      "expect 2036 title January 12 1993\n"
                                      "expect 2036 rows \n"
                                      "mouse press 2036/800 30 10 right\n"
                                      "click txtMenu/3\n"
                                      "wait-state 2036/800 count 1\n"
                                      "state 2036\n"
                                      "click 2036/801\nwait-closed 2036\nquit\n")
                           .arg(nine.x())
                           .arg(nine.y())
                           .arg(todo_row, meeting_row)
                           .arg(twelve.x())
                           .arg(twelve.y()),
                       "1993-01-10T10:00:00");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_TRUE(
        r.out.contains("rows=Ann Example\\t01/12/1993\\t  9:00AM :  10:30AM\\t\\tOwn meeting\n"))
        << r.out.toStdString();
    const auto after = tasks_of(dir);
    // Two tasks went in, one was deleted and one pasted, so the count is 2 again. The count alone
    // would not show whether Delete and Paste worked, which is why the records are examined below.
    ASSERT_EQ(after.size(), 2u) << r.out.toStdString();
    // Done: the ToDo's kind has the Done bit and the done date is today.
    ASSERT_TRUE(after.count(todo));
    EXPECT_EQ(uint8_t(after.at(todo)[TaskRecord::kOffsetKind]), 0x11);
    EXPECT_EQ(testing::u32_at(after.at(todo), TaskRecord::kOffsetDoneDate),
              testing::date_word(10, 1, 1993));
    // Delete: no Schedule on the 9th is left; Paste: a new Schedule of the user's on 12
    // January (the freed serial is taken again).
    const QByteArray& pasted = std::prev(after.end())->second;
    EXPECT_NE(testing::u32_at(pasted, 2), todo);
    EXPECT_EQ(uint8_t(pasted[TaskRecord::kOffsetKind]), TaskRecord::kKindSchedule);
    EXPECT_EQ(testing::u32_at(pasted, TaskRecord::kOffsetResource), kUser);
    EXPECT_EQ(testing::u32_at(pasted, TaskRecord::kOffsetStartDate),
              testing::date_word(12, 1, 1993));
    EXPECT_EQ(testing::u32_at(pasted, TaskRecord::kOffsetStopDate),
              testing::date_word(12, 1, 1993));
    // The date moved to the 12th, but the four bytes of each time must be exactly those of the
    // copied Schedule.
    for (int at : {int(TaskRecord::kOffsetStartTime), int(TaskRecord::kOffsetStopTime)})
        EXPECT_EQ(pasted.mid(at, 4), before.at(meeting).mid(at, 4)) << "the copied times " << at;
}

TEST_F(DriverLists, DayListToDosAloneStoreTheTypeFilterAndListNoDoneSchedule) {
    TaskRecord done_meeting = task(TaskRecord::kKindSchedule, D(9, 1, 1993), D(9, 1, 1993), "Held");
    // The bit is added to the kind rather than replacing it, so the record is still a Schedule,
    // and the list shows it until the filter is changed.
    done_meeting.kind |= TaskRecord::kKindDone;
    add(done_meeting, {kUser});
    add(task(TaskRecord::kKindToDo, D(9, 1, 1993), D(9, 1, 1993), "Letter"), {kUser});
    const QPoint nine = day_point(9, 1, 1993);
    const QPoint ten = day_point(10, 1, 1993);
    const auto r = run(QStringLiteral("resize VARNOLA 800 600\nrun 1507\n"
                                      "dclick 230 %1 %2\nwait-open 2036\n"
                                      "expect 2036/800 count 2\n"
                                      "click 2036/806\nclick 2036/808\n"
                                      "expect 2036 typeFilter 17\n"
                                      "expect 2036 rows Ann Example\\t01/09/1993\\t\\tB\\tLetter\n"
                                      "click 2036/809\nclick 2036/810\n"
                                      "expect 2036/800 count 0\n"
                                      // A move to another day keeps both unchecked.
                                      "dclick 230 %3 %4\n"
                                      "expect 2036 title January 10 1993\n"
                                      "expect 2036/809 checked false\n"
                                      "expect 2036/810 checked false\n"
                                      "quit\n")
                           .arg(nine.x())
                           .arg(nine.y())
                           .arg(ten.x())
                           .arg(ten.y()),
                       "1993-01-10T10:00:00");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    // The user's configuration record keeps 0x11 in byte 60 after the run.
    bool found = false;
    for (const QByteArray& b : testing::dump_records(QString::fromStdString(dir), "config")) {
        // The dump can hold records with other ids, which are passed over. `found` keeps the test
        // from passing when no record of the user was there to compare.
        if (testing::u32_at(b, UserConfigRecord::kOffsetId) != kUser) continue;
        found = true;
        EXPECT_EQ(uint8_t(b[UserConfigRecord::kOffsetTypeFilter]), 0x11);
    }
    EXPECT_TRUE(found) << r.out.toStdString();
}

// Help is asked for from the list, then from the main window, then from the list again, to show
// that the context follows the active window both ways. The viewer is closed in between, so the
// second wait-open cannot be met by the one opened earlier.
TEST_F(DriverLists, DayListHelpContextIsCurrentWhileItIsActive) {
    const QPoint nine = day_point(9, 1, 1993);
    const auto r = run(QStringLiteral("resize VARNOLA 800 600\nrun 1507\n"
                                      "dclick 230 %1 %2\nwait-open 2036\n"
                                      "expect VARNOLA helpContext 2036\n"
                                      "key F1 2036/800\n"
                                      "wait-open HelpViewer\n"
                                      "expect HelpViewer context 2036\n"
                                      "close HelpViewer\nwait-closed HelpViewer\n"
                                      // The main window active: its own context again.
                                      "key F1 VARNOLA\n"
                                      "expect VARNOLA helpContext 10\n"
                                      "key F1 2036/800\n"
                                      "wait-open HelpViewer\n"
                                      "expect HelpViewer context 2036\n"
                                      "close HelpViewer\nwait-closed HelpViewer\n"
                                      "click 2036/801\nwait-closed 2036\n"
                                      "state VARNOLA\nquit\n")
                           .arg(nine.x())
                           .arg(nine.y()),
                       "1993-01-10T10:00:00");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    // Once the window is gone its context is too.
    EXPECT_FALSE(r.out.section("state VARNOLA", -1).contains("helpContext=2036"))
        << r.out.toStdString();
}

// The row's date, the selection start and the clock's date are the 9th, the 5th and the 10th. As
// all three differ, the prepared date shows which one the drop used.
TEST_F(DriverLists, TheToDoIconDroppedOnTheDayListTakesTheRowsDateOrTheSelectionStart) {
    add(task(TaskRecord::kKindSchedule, D(9, 1, 1993), D(9, 1, 1993), "Own meeting"), {kUser});
    const QPoint nine = day_point(9, 1, 1993);
    const QPoint five = day_point(5, 1, 1993);
    const QPoint twelve = day_point(12, 1, 1993);
    // Builds one complete drag to height y in the list, closes the dialog it opens and prints the
    // state. Both uses of %1 are filled by the one arg call, so move and release are at the same
    // point.
    auto drop_at = [](int y) {
        return QStringLiteral(
                   "mouse press 2281 5 5\nmouse move 2036/800 40 %1\nmouse release 2036/800 40 %1\n"
                   "wait-open 2009\nclick 2009/2\nwait-closed 2009\nstate CalendarsWnd\n")
            .arg(y);
    };
    // Opened on the 9th, then the selection 5 to 12 January: the window takes it, and its
    // one row, of the 9th, is at the top.
    const auto r = run(QStringLiteral("resize VARNOLA 800 600\nrun 1507\n"
                                      "dclick 230 %1 %2\nwait-open 2036\n"
                                      "mouse release 230 %3 %4\nmouse release 230 %5 %6 right\n"
                                      "expect 2036 range 1/5/1993-1/12/1993\n"
                                      "expect 2036/800 count 1\n")
                               .arg(nine.x())
                               .arg(nine.y())
                               .arg(five.x())
                               .arg(five.y())
                               .arg(twelve.x())
                               .arg(twelve.y()) +
                           drop_at(6) + drop_at(150) + "quit\n",
                       "1993-01-10T10:00:00");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    const QStringList parts = r.out.split("state CalendarsWnd");
    ASSERT_EQ(parts.size(), 3) << r.out.toStdString();
    // `part` is the index into the split output: part 1 is what followed the first drop, part 2
    // what followed the second. The dates are stored as day, month and low-byte-first year, so
    // they differ only in their first byte.
    const struct {
        int part;
        QByteArray date;
    } cases[] = {
        {1, QByteArray("\x09\x01\xc9\x07", 4)},  // on the row: its start date
        {2, QByteArray("\x05\x01\xc9\x07", 4)},  // below the rows: the selection start
    };
    for (const auto& c : cases) {
        const QByteArray prepared = prepared_of(parts[c.part]);
        ASSERT_EQ(prepared.size(), 215) << c.part << r.out.toStdString();
        EXPECT_EQ(uint8_t(prepared[34]), TaskRecord::kKindToDo) << c.part;
        EXPECT_EQ(prepared.mid(139, 4), c.date) << c.part;
        // The date is expected at both offsets, so the drop must set the two alike and not leave
        // one at the clock's date.
        EXPECT_EQ(prepared.mid(147, 4), c.date) << c.part;
    }
}

}  // namespace
}  // namespace varnola
