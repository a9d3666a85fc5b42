// The Day view and the Week view through the driver on a calendar set up as the program does
// it: the user, two Resources and another user.

#include <gtest/gtest.h>

#include <QImage>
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

// SetUp asserts that a config can be read for this id, so it has to be a user that make_calendar
// puts into the calendar.
constexpr uint32_t kUser = 0x40000005;
// Stands for somebody else at the same calendar. SetUp adds no resource under this id. Tests use
// it as the user of a second context or as the owner of a copy.
constexpr uint32_t kOther = 0x40000077;

using testing::D;
using testing::task;

// Each test gets its own instance and so its own temporary home. Activities go into the calendar
// directory through the fixture's store, then a script drives the program on the same home. A test
// checks the text the run printed, and several then read the store, the settings file or the saved
// images to see what the run left behind.
class DriverDayWeek : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed ASSERT in SetUp makes googletest skip the test body, so the tests can rely on
        // every step here having succeeded.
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
        // The record is read first and written back whole, so the other settings keep the values
        // make_calendar gave them.
        config.dialog_defaults = 2;
        ASSERT_TRUE(write_config(db, config));
        // The id comes back through the last argument and is not known beforehand, which is why
        // ids() formats it at run time.
        ASSERT_EQ(add_resource(db, "Board Room", kUser, &room), ResourceResult::Done);
        ASSERT_EQ(add_resource(db, "Projector", kUser, &projector), ResourceResult::Done);
        QFile ini(testing::settings_dir(home) + "/VARNOLA.INI");
        // Append keeps what the settings file already holds.
        ASSERT_TRUE(ini.open(QIODevice::Append));
        // The text reaches the disk at the latest when the QFile is destroyed at the end of SetUp,
        // before a test starts its first run.
        ini.write("[TIMEGRANULARITY]\nTIMEGRANULARITY=15\n");
    }
    // Stores one activity with a copy for each id and returns the serial that add_activity left in
    // the draft. The context's user is kUser, so a test that needs another assigner has to build
    // its own context.
    uint32_t add(TaskRecord r, std::vector<uint32_t> ids) {
        ActivityDraft d{std::move(r), {}};
        EXPECT_TRUE(add_activity(ctx, d, ids));
        return d.record.serial;
    }
    // The clock is fixed so that dates and titles come out the same on every run. The default is
    // Sunday 4 April 1993, 10:00, and the week boxes, month steps and Done stamps expected below
    // all follow from it.
    testing::ScriptRun run(const QString& script, const QString& now = "1993-04-04T10:00:00") {
        return testing::run_script(script, home, {}, now);
    }
    // Builds the argument of the select-resources command: hexadecimal, filled with zeros to eight
    // digits, so kOther becomes 0x40000077.
    QString ids() const {
        return QStringLiteral("0x%1,0x%2,0x%3")
            .arg(room, 8, 16, QChar('0'))
            .arg(projector, 8, 16, QChar('0'))
            .arg(kOther, 8, 16, QChar('0'));
    }

    // Declared first and therefore destroyed last: the store goes away before its directory is
    // removed.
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
    // Captures the rest of each line that starts with two spaces and "rows=". An empty list still
    // gives an entry, an empty string, so the index of an entry matches the order of the state
    // commands in the script. Callers split an entry at commas, so descriptions used with it must
    // not contain one.
    const QRegularExpression re(R"(\n  rows=([^\n]*))");
    QStringList all;
    auto it = re.globalMatch(out);
    while (it.hasNext()) all << it.next().captured(1);
    return all;
}

// One script prints the rows three times. Both groups are on at first; 1649 switches Self off, and
// then 1649 and 1650 together bring Self back and switch the Resources off.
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
    // Added through the other user's context, so the Schedule neither belongs to the run's user
    // nor was assigned by that user. That is the case in which the description has to be hidden.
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
    // Searches the whole list, so the hidden title may not turn up in another field or row either.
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

// Each click on a type box toggles it. After 807 and 808 are off only Schedule is left; 806 then
// empties the list, and a second click on 806 restores Schedule before the window is made narrow.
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
    // There are four entries, one for each state of the Day view. The later states of 806 and 801
    // add no rows line.
    const QStringList states = rows_of(r.out);
    ASSERT_EQ(states.size(), 4) << r.out.toStdString();
    EXPECT_EQ(states[0].split(',').size(), 2) << states[0].toStdString();
    EXPECT_EQ(states[1].split(',').size(), 1);
    EXPECT_TRUE(states[1].contains("Budget review"));
    EXPECT_EQ(states[2], "") << "no type checked lists nothing";
    EXPECT_TRUE(r.out.contains("gridVisible=false")) << r.out.toStdString();
    const QRegularExpression day_geometry(
        R"(class=varnola::DayView\n.*\n.*\n  geometry=0,0 (\d+)x(\d+))");
    // The output repeats the script's commands, so searching from the last one finds the geometry
    // of the narrow layout and not that of the wide one before it.
    const auto m = day_geometry.match(r.out.mid(r.out.lastIndexOf("state DAYSVIEWCLASS")));
    ASSERT_TRUE(m.hasMatch()) << r.out.toStdString();
    // The boxes sit 40 above the bottom of the view, so the expected text depends on its height: a
    // height of 475 would give "geometry=7,435 ".
    const int H = m.captured(2).toInt();
    EXPECT_TRUE(r.out.contains(QStringLiteral("geometry=7,%1 ").arg(H - 40)))
        << r.out.toStdString();

    // The type filter the boxes set is the stored one: only Schedule, 0x02 at byte 60.
    UserConfigRecord config;
    ASSERT_TRUE(read_config(CalendarDb{store, dir}, kUser, config));
    // Holds because the second click on 806 checked Schedule again before the run ended.
    EXPECT_EQ(config.type_filter, 0x02);
}

// The clock's Sunday, 4 April, closes the week that began on Monday 29 March. Dates in the output
// are month/day/year, so 4/3/1993 is Saturday 3 April.
TEST_F(DriverDayWeek, TheWeekOfASundayRunsFromMondayAndItsBoxesHoldTheirDays) {
    add(task(TaskRecord::kKindSchedule, D(29, 3, 1993), D(29, 3, 1993), "Kick-off"), {kUser});
    add(task(TaskRecord::kKindToDo, D(3, 4, 1993), D(3, 4, 1993), "Shopping"), {kUser});
    // Begins on the Sunday before the week shown and ends on its Tuesday, so two of its three days
    // fall into the boxes.
    add(task(TaskRecord::kKindEvent, D(28, 3, 1993), D(30, 3, 1993), "Fair"), {kUser});
    // One day past the week's end. The texts are printed before Ctrl+Down moves on a week, so this
    // title must be missing from them.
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
    // 2 is the Week view, the last one the script opened. The default of 0 makes a missing entry
    // fail the check.
    EXPECT_EQ(ini.load().get_int("VIEW", "VIEW", 0), 2);
}

// The bytes of the last prepared record in a run's output.
QByteArray prepared_of(const QString& out) {
    // Section -1 is the text after the last marker, cut at the end of its line. Without a marker
    // the whole text is used, and fromHex skips what is not hexadecimal, so callers check for 215
    // bytes before they index the result.
    const QString hex = out.section("preparedRecord=", -1).section('\n', 0, 0);
    return QByteArray::fromHex(hex.toLatin1());
}

// Each drop opens a dialog on a prepared record. The script closes the dialog and prints the main
// window's state, and the test reads the dropped date from the record's bytes.
TEST_F(DriverDayWeek, DropsOnARowOnTheGridAndOnAWeekBox) {
    // The one activity in the selected week, so the first row is known to carry 30 March.
    add(task(TaskRecord::kKindToDo, D(30, 3, 1993), D(30, 3, 1993), "Letter"), {kUser});
    // The Day view with the week selected; the Schedule icon onto the first row, then onto
    // the grid's day 15; the ToDo icon onto Friday's box of the Week view.
    const auto r =
        run("resize VARNOLA 800 600\nrun 1506\nmouse release 200 200 79\n"
            "mouse release 200 600 435 right\nrun 1505\n"
            "mouse press 2280 5 5\nmouse move 800 60 10\nmouse release 800 60 10\n"
            "wait-open 2025\nclick 2025/2\nstate CalendarsWnd\n"
            "mouse press 2280 5 5\nmouse move 801 120 200\nmouse release 801 120 200\n"
            "wait-open 2025\nclick 2025/2\nstate CalendarsWnd\n"
            "run 1506\nmouse press 2281 5 5\nmouse move 200 600 237\nmouse release 200 600 237\n"
            "wait-open 2009\nclick 2009/2\nstate CalendarsWnd\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    // Cutting at the repeated command leaves the text before the first state and then one part for
    // each drop, four in all.
    const QStringList parts = r.out.split("state CalendarsWnd");
    ASSERT_EQ(parts.size(), 4) << r.out.toStdString();
    const QByteArray row = prepared_of(parts[1]), grid = prepared_of(parts[2]),
                     week = prepared_of(parts[3]);
    ASSERT_EQ(row.size(), 215) << r.out.toStdString();
    EXPECT_EQ(uint8_t(row[34]), TaskRecord::kKindSchedule);
    // Day, month, then the year with its low byte first: 0x1e is 30, 0x03 is March and 0x07c9 is
    // 1993.
    EXPECT_EQ(row.mid(139, 4), QByteArray("\x1e\x03\xc9\x07", 4)) << "the row's date, 30 March";
    // The length is given because the literal starts with zero bytes; without it the array would
    // end at the first one. The third byte is the hour, 9.
    EXPECT_EQ(row.mid(135, 4), QByteArray("\x00\x00\x09\x00", 4)) << "the default start";
    ASSERT_EQ(grid.size(), 215);
    // Checks the month alone, so the test does not depend on which day lies under the drop point.
    EXPECT_EQ(uint8_t(grid[140]), 4) << "a day of the grid's April";
    EXPECT_EQ(grid.mid(139, 4), grid.mid(147, 4)) << "a whole day: stop date = start date";
    ASSERT_EQ(week.size(), 215);
    EXPECT_EQ(uint8_t(week[34]), TaskRecord::kKindToDo);
    EXPECT_EQ(week.mid(139, 4), QByteArray("\x02\x04\xc9\x07", 4)) << "Friday, 2 April";
}

// The keys are sent to the list itself, 800, to show that the view's shortcuts still work from
// there. Next Month leads from 4 April to 4 May, and the grid has to follow.
TEST_F(DriverDayWeek, KeysWorkWhileTheListHasTheFocus) {
    add(task(TaskRecord::kKindToDo, D(4, 4, 1993), D(4, 4, 1993), "Letter"), {kUser});
    const auto r =
        run("resize VARNOLA 800 600\nrun 1505\nclick 800\n"
            // Return on a row edits it; Ctrl+Down is Next Month, Ctrl+G opens Goto Date.
            "key Return 800\nwait-open 2009\nclick 2009/2\nwait-closed 2009\n"
            "key Ctrl+Down 800\nexpect CalendarsWnd currentDate 5/4/1993\n"
            "expect 801 shownMonth 5/1993\nkey Ctrl+G 800\nwait-open 2054\nclick 2054/2\nquit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
}

TEST_F(DriverDayWeek, AStoredDayViewStartsThereAndTheWeekIsWrittenBack) {
    Profile ini(system_file_io(), (testing::settings_dir(home) + "/VARNOLA.INI").toStdString());
    // Written before the run because the program picks its first view from this entry: 1 is the
    // Day view, 2 the Week view.
    ASSERT_EQ(ini.write_int("VIEW", "VIEW", 1), 0);
    const auto r =
        run("expect CalendarsWnd viewMode 1\nexpect DAYSVIEWCLASS visible true\nrun 1506\nquit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    // Read again after the run, which has to have replaced the 1 written above.
    EXPECT_EQ(ini.load().get_int("VIEW", "VIEW", 0), 2);
    // The next run starts in the Week view with its Go To texts.
    const auto again =
        run("expect CalendarsWnd viewMode 2\nexpect 200 visible true\n"
            "expect 1590 text Next Week\nexpect 1588 text Previous Month\n"
            "run 1507\nexpect 1590 text Next Month\nquit\n");
    ASSERT_EQ(again.exit_code, 0) << again.out.toStdString();
}

TEST_F(DriverDayWeek, ScreenshotsOfBothViewsAtTwoSizes) {
    add(task(TaskRecord::kKindSchedule, D(30, 3, 1993), D(30, 3, 1993), "Budget review"),
        {kUser, room});
    add(task(TaskRecord::kKindToDo, D(31, 3, 1993), D(31, 3, 1993), "File taxes & forms"), {kUser});
    TaskRecord done = task(TaskRecord::kKindToDo | TaskRecord::kKindDone, D(1, 4, 1993),
                           D(1, 4, 1993), "Renew passport");
    add(done, {kUser});
    add(task(TaskRecord::kKindEvent, D(28, 3, 1993), D(30, 3, 1993), "Trade fair"), {kUser});
    // Twelve Schedules on one Friday crowd a single week box. The start value runs from 8 to 16
    // and then begins again, so the last three share theirs with the first three.
    for (int i = 0; i < 12; ++i)
        add(task(TaskRecord::kKindSchedule, D(2, 4, 1993), D(2, 4, 1993),
                 "Interview " + std::to_string(i + 1), 8 + i % 9),
            {kUser});
    QString script = "select-resources " + ids() + "\n";
    for (const char* size : {"800 600", "1280 800"}) {
        const QString tag = QString(size).replace(' ', 'x');
        // The releases near the top left and bottom right corners select Monday to Sunday, so the
        // Day view lists the whole week. At 800 x 600 the view is 800 x 475, and 790, 470 lies
        // just inside it.
        script += QStringLiteral(
                      "resize VARNOLA %1\nrun 1506\nmouse release 200 5 5\n"
                      "mouse release 200 %2 right\nscreenshot VARNOLA week-%3.png\n"
                      "run 1505\nscreenshot VARNOLA day-%3.png\n")
                      .arg(size, tag == "800x600" ? "790 470" : "1270 670", tag);
    }
    // Without the variable the images go to the temporary home and vanish with it; setting it
    // keeps them for viewing.
    const QString artifacts = qEnvironmentVariable("VARNOLA_ARTIFACTS", home.path());
    // Hands the chosen directory on, so the screenshots are written where the loop below looks for
    // them.
    qputenv("VARNOLA_ARTIFACTS", artifacts.toUtf8());
    const auto r = run(script + "quit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    for (const char* name :
         {"week-800x600.png", "day-800x600.png", "week-1280x800.png", "day-1280x800.png"}) {
        // A QImage is null when its file is missing or cannot be decoded, so this checks both.
        const QImage shot(artifacts + "/" + name);
        EXPECT_FALSE(shot.isNull()) << name;
    }
}

// A week box's centre in the Week view of an 800 x 600 window (800 x 475): 0 Monday.
QString week_click(int day) {
    // Monday to Wednesday fill the left column, Thursday and Friday the right one, with Saturday
    // and Sunday sharing its last box. A third of 475 is about 158, which puts the centres at 79,
    // 237 and 395; the halves of the shared box centre near 356 and 435.
    const int x[7] = {200, 200, 200, 600, 600, 600, 600};
    const int y[7] = {79, 237, 395, 79, 237, 356, 435};
    // Ends in the Day view with that one day selected. With the default clock, day 1 is Tuesday 30
    // March. The day must be 0 to 6, since it indexes the tables unchecked.
    return QStringLiteral("resize VARNOLA 800 600\nrun 1506\nmouse release 200 %1 %2\nrun 1505\n")
        .arg(x[day])
        .arg(y[day]);
}

// Adds two ways of looking at the result of a button: the records still stored, and the raw task
// file for cases where nothing may change.
class DriverDayActions : public DriverDayWeek {
  protected:
    // Returns one record for each stored copy, in the order user, Board Room, Projector, other
    // user, limited to dates in 1993.
    std::vector<TaskRecord> stored() {
        std::vector<TaskRecord> out;
        for (uint32_t r : {kUser, room, projector, kOther})
            scan_activities(ctx, r, 0x17, D(1, 1, 1993), D(31, 12, 1993), [&](const TaskRecord& t) {
                // A repeating activity is reported once for each occurrence. Keeping just the one
                // on its first date counts it once.
                if (!t.repeats() || t.start_date == t.repeat_first) out.push_back(t);
                return t.repeats() ? 100 : 1;
            });
        return out;
    }
    QByteArray tasks_file() {
        QFile f(QString::fromStdString(dir) + "/tasks.DAT");
        // The name may be in either case, which matters on file systems that tell the two apart.
        if (!f.exists()) f.setFileName(QString::fromStdString(dir) + "/TASKS.DAT");
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        return f.readAll();
    }
};

TEST_F(DriverDayActions, DoneAsksFirstAndStampsTheMomentAndMarkFirstMovesTheRule) {
    const uint32_t letter =
        add(task(TaskRecord::kKindToDo, D(30, 3, 1993), D(30, 3, 1993), "Letter"), {kUser});
    TaskRecord daily = task(TaskRecord::kKindToDo, D(31, 3, 1993), D(31, 3, 1993), "Water plants");
    daily.flags |= TaskRecord::kFlagRepeats;
    daily.repeat_kind = 0;
    daily.repeat_param = 1;
    // One occurrence a day from 31 March to 3 April, four in all.
    daily.repeat_first = D(31, 3, 1993);
    daily.repeat_last = D(3, 4, 1993);
    const uint32_t plants = add(daily, {kUser});
    // Taken after both adds, so a later difference can come only from the run.
    const QByteArray before = tasks_file();
    // The answer is given before the click, so it is ready when the button asks its question.
    auto r = run(week_click(1) + "answer no\nclick 803\nquit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_EQ(tasks_file(), before) << "No changes nothing";

    // After Yes the button is disabled because the letter is done. Wednesday's row repeats, so the
    // same button opens dialog 2041 there, and 1121 marks the first occurrence.
    r = run(week_click(1) + "answer yes\nclick 803\nexpect 803 enabled false\n" + week_click(2) +
            "click 803\nwait-open 2041\nclick 2041/1121\nquit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    ActivityDraft d;
    ASSERT_TRUE(read_activity(ctx, letter, d, false));
    EXPECT_EQ(d.record.kind, TaskRecord::kKindToDo | TaskRecord::kKindDone);
    const TaskRecord::Bytes bytes = encode_task(d.record, TextForm::Plain);
    // Done date 4 April 1993 and the time of the run's clock at 159..166.
    EXPECT_EQ(bytes[159], 4);
    EXPECT_EQ(bytes[160], 4);
    // The year is stored low byte first: 0xc9 plus 0x07 times 256 is 201 + 1792 = 1993.
    EXPECT_EQ(bytes[161] | bytes[162] << 8, 1993);
    EXPECT_EQ(bytes[165], 10) << "hour";
    ASSERT_TRUE(read_activity(ctx, plants, d, false));
    EXPECT_EQ(d.record.repeat_first, D(1, 4, 1993)) << "the first date is the second occurrence";
    // Marking one occurrence moves the start of the rule; the remaining occurrences stay open.
    EXPECT_FALSE(d.record.is_done());
}

TEST_F(DriverDayActions, DeleteAsksForARepeatAndTheAssignerChoosesCopies) {
    TaskRecord weekly =
        task(TaskRecord::kKindSchedule, D(29, 3, 1993), D(29, 3, 1993), "Jour fixe");
    weekly.flags |= TaskRecord::kFlagRepeats;
    weekly.repeat_kind = 1;
    weekly.repeat_param = 2;
    weekly.repeat_first = D(29, 3, 1993);
    weekly.repeat_last = D(31, 5, 1993);
    add(weekly, {kUser});
    // The user assigns this Schedule but holds no copy, so it is visible in the Day view only
    // through the selected resources.
    add(task(TaskRecord::kKindSchedule, D(1, 4, 1993), D(1, 4, 1993), "Launch"),
        {room, projector, kOther});
    const QByteArray before = tasks_file();
    auto r = run(week_click(0) + "answer no\nclick 804\nquit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("is a recurring Schedule")) << r.out.toStdString();
    EXPECT_EQ(tasks_file(), before) << "782 and No: the file is byte for byte the same";

    // Thursday 1 April is day 3. The two names toggled in list 282 are the copies to delete, which
    // leaves the other user's.
    r = run("select-resources " + ids() + "\n" + week_click(3) +
            "click 804\nwait-open 2021\ntoggle 2021/282 Board Room\ntoggle 2021/282 Projector\n"
            "click 2021/284\nwait-closed 2021\nquit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    std::vector<uint32_t> left;
    for (const TaskRecord& t : stored())
        if (t.description == "Launch") left.push_back(t.resource);
    EXPECT_EQ(left, std::vector<uint32_t>{kOther});
}

TEST_F(DriverDayActions, AResourceDeletesItsOwnCopyAndAnotherUsersRowOffersNothing) {
    ActivityContext other = ctx;
    other.user = kOther;
    ActivityDraft d{task(TaskRecord::kKindSchedule, D(2, 4, 1993), D(2, 4, 1993), "Audit"), {}};
    // Added through the other context, so the run's user holds a copy without being its assigner.
    // That decides which buttons each row enables.
    ASSERT_TRUE(add_activity(other, d, {kUser, room}));
    auto r = run("select-resources " + ids() + "\n" + week_click(4) +
                 "state DAYSVIEWCLASS\n"
                 // The first row is the user's copy, the second the Room's, neither assigned by
                 // the user.
                 "select 800 1\nexpect 804 enabled false\nexpect 803 enabled false\n"
                 "expect 802 enabled false\nselect 800 0\nexpect 804 enabled true\n"
                 "answer yes\nclick 804\nquit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("will be Deleted")) << r.out.toStdString();
    std::vector<uint32_t> left;
    for (const TaskRecord& t : stored())
        if (t.description == "Audit") left.push_back(t.resource);
    // Deleting the user's own row removes that copy alone; the Board Room keeps its own.
    EXPECT_EQ(left, std::vector<uint32_t>{room});
}

}  // namespace
}  // namespace varnola
