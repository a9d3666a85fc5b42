// The Chart view through the driver on a calendar set up as the program does it: the user, a
// room and another user; a weekly meeting of the user and the room that clashes on some
// Mondays with the room's other bookings.

#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "dates/caldate.h"
#include "platform/store_files.h"
#include "shell/tests/driver_support.h"
#include "shell/tests/store_dump.h"
#include "store/activity_store.h"
#include "store/resources.h"
#include "store/store_ops.h"
#include "store/tests/task_builders.h"

namespace varnola {
namespace {

constexpr uint32_t kUser = 0x40000005;
constexpr uint32_t kOther = 0x40000077;

using testing::D;

ClockTime T(int h, int m = 0) { return ClockTime{0, uint8_t(m), uint8_t(h), 0}; }

QString hex(uint32_t id) { return QStringLiteral("0x%1").arg(id, 8, 16, QChar('0')); }

// A state key's value in a run's output, from the last `state` that printed it.
QString key_of(const QString& out, const QString& key) {
    const QRegularExpression re("\n  " + QRegularExpression::escape(key) + "=([^\n]*)");
    QString last;
    auto it = re.globalMatch(out);
    while (it.hasNext()) last = it.next().captured(1);
    return last;
}

class DriverChart : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        dir = (home.path() + "/cal").toStdString();
        ASSERT_TRUE(testing::make_calendar(home, dir));
        ASSERT_EQ(store.store_init(34, 34, 4), 0);
        ctx.store = &store;
        ctx.calendar_dir = dir;
        ctx.user = kUser;
        ASSERT_EQ(add_resource(CalendarDb{store, dir}, "Board Room", kUser, &room),
                  ResourceResult::Done);
    }
    static TaskRecord at(CalDate d, ClockTime a, ClockTime b, const std::string& text,
                         uint8_t kind = TaskRecord::kKindSchedule) {
        TaskRecord r = testing::make_task(kind, d, d, text);
        r.start_time = a;
        r.stop_time = b;
        return r;
    }
    // Mondays 10:00-11:00 from 3 May 1993 for eight weeks.
    static TaskRecord weekly(const std::string& text) {
        TaskRecord r = at(D(3, 5, 1993), T(10), T(11), text);
        r.flags = TaskRecord::kFlagRepeats;
        r.repeat_kind = 1;
        r.repeat_param = 2;
        r.repeat_first = D(3, 5, 1993);
        r.repeat_last = D(21, 6, 1993);
        return r;
    }
    uint32_t add(TaskRecord r, std::vector<uint32_t> ids, uint32_t user = kUser) {
        ActivityContext c = ctx;
        c.user = user;
        ActivityDraft d{std::move(r), {}};
        EXPECT_TRUE(add_activity(c, d, ids));
        return d.record.serial;
    }
    // The team meeting, the room's two clashing bookings and another user's private one.
    uint32_t add_meetings() {
        add(at(D(10, 5, 1993), T(10, 30), T(12), "Board"), {room});
        add(at(D(24, 5, 1993), T(9), T(10, 15), "Audit"), {room});
        add(at(D(31, 5, 1993), T(11), T(12), "Lunch"), {room});  // only touches: no clash
        TaskRecord secret = at(D(17, 5, 1993), T(10), T(11), "Doctor");
        secret.flags |= TaskRecord::kFlagPrivate;
        add(secret, {kOther}, kOther);
        return add(weekly("Team"), {kUser, room});
    }
    testing::ScriptRun run(const QString& script, const QString& now = "1993-05-03T08:00:00") {
        return testing::run_script(script, home, {}, now);
    }
    QString selection() const { return "select-resources " + hex(room) + "," + hex(kOther) + "\n"; }

    QTemporaryDir home;
    std::string dir;
    RecordStore store{system_file_io(), StoreOptions{10000, false}};
    ActivityContext ctx;
    uint32_t room = 0;
};

TEST_F(DriverChart, OneDayIsSnapWithHourColumnsThenZoomsBetweenItsEnds) {
    add_meetings();
    add(at(D(3, 5, 1993), T(13), T(14), "Call Bob", TaskRecord::kKindToDo), {kUser});
    add(at(D(3, 5, 1993), T(15), T(16), "Open day", TaskRecord::kKindEvent), {kUser});
    Profile ini(system_file_io(), (testing::settings_dir(home) + "/VARNOLA.INI").toStdString());
    ASSERT_EQ(ini.write_int("Keys", "F4", 1521), 0);  // F5
    // The screenshots go where the other tests' go, else into the test's own home.
    qputenv("VARNOLA_ARTIFACTS", qEnvironmentVariable("VARNOLA_ARTIFACTS", home.path()).toUtf8());
    const auto r =
        run("resize VARNOLA 800 600\n" + selection() +
            "run 1510\nexpect CalendarsWnd viewMode 6\n"
            "expect 902 snap true\nexpect 902 columns 8\n"
            "expect 902 chartStart 5/3/1993 09:00\nexpect 902 chartEnd 5/3/1993 17:00\n"
            "expect VcrToolWnd commands 1588,1589,1590,1591\n"
            "state 901\nstate 902\nscreenshot VARNOLA chart-snap-800x600.png\n"
            // The Snap box says what a click does, and Space on it is that click.
            "hover 909\nexpect StatusWnd message Click to exit Snap mode\n"
            "key Space 909\nexpect 902 snap false\n"
            "expect VcrToolWnd commands 1588,1589,1520,1521,1590,1591\n"
            "hover 909\nexpect StatusWnd message Click to switch to Snap mode\n"
            "hover 1590\nexpect StatusWnd message Click to scroll right\n"
            // Over the other children the line goes blank.
            "hover 902\nstate StatusWnd\n"
            // Zoom in to 5 minutes: Zoom In greys and does nothing more.
            "run 1520\nrun 1520\nrun 1520\nrun 1520\nrun 1520\nrun 1520\nrun 1520\nrun 1520\n"
            "expect 902 step 5\nexpect VcrToolWnd disabledCommands 1520\n"
            "state 902\nrun 1520\nstate 902\n"
            // F5 is bound to Zoom Out: out to a year a column.
            "key F5\nkey F5\nkey F5\nkey F5\nkey F5\nkey F5\nkey F5\nkey F5\n"
            "key F5\nkey F5\nkey F5\nkey F5\nkey F5\nkey F5\nkey F5\nkey F5\n"
            "expect 902 step 525600\nexpect VcrToolWnd disabledCommands 1521\n"
            "screenshot VARNOLA chart-years-800x600.png\n"
            // Ctrl+Z zooms to the selection, one day: Snap again, without zoom buttons.
            "key Ctrl+Z\nexpect 902 snap true\nexpect 902 chartStart 5/3/1993 09:00\n"
            "expect VcrToolWnd commands 1588,1589,1590,1591\n"
            // A zoom key in Snap leaves its hour columns alone.
            "key F5\nexpect 902 step 60\nquit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    const QString labels = r.out.section("state 901", 1).section("state 902", 0, 0);
    for (const char* l : {"9:00A", "10:00A", "12:00P", "4:00P"})
        EXPECT_TRUE(labels.contains(l)) << l << labels.toStdString();
    EXPECT_FALSE(labels.contains("5:00P")) << labels.toStdString();
    // The meeting is a busy run on both its rows; the ToDo and the Event take no time.
    EXPECT_EQ(key_of(r.out.section("state 902", 1, 1), "busy"),
              "Ann Example: 5/3/1993 10:00-5/3/1993 11:00,"
              "Board Room: 5/3/1993 10:00-5/3/1993 11:00,"
              "0x40000077: ,"
              "Free Time: 5/3/1993 09:00-5/3/1993 10:00, 5/3/1993 11:00-5/3/1993 17:00")
        << r.out.toStdString();
    EXPECT_EQ(key_of(r.out.section("state StatusWnd", 1, 1), "message"), " ");
    // At 5 minutes Zoom In is a no-op: the same span before and after.
    const QStringList at_five = r.out.split("state 902").mid(2, 2);
    ASSERT_EQ(at_five.size(), 2);
    EXPECT_EQ(key_of(at_five[0], "chartStart"), key_of(at_five[1], "chartStart"));
    EXPECT_EQ(key_of(at_five[0], "chartEnd"), key_of(at_five[1], "chartEnd"));
}

TEST_F(DriverChart, ANameMenuAndASavedSeriesOpenTheReport) {
    const uint32_t team = add_meetings();  // the room's copy; the user's is the one before
    const QString artifacts = qEnvironmentVariable("VARNOLA_ARTIFACTS", home.path());
    qputenv("VARNOLA_ARTIFACTS", artifacts.toUtf8());
    const auto r =
        run("resize VARNOLA 1280 800\n" + selection() +
            "run 1510\nmouse release 900 20 30 right\nwait-open ChartNameMenu\n"
            "texts ChartNameMenu\nclick series-" +
            QString::number(team) +
            "\nwait-open 2630\n"
            "state 2630\nscreenshot 2630 series-report.png\nclick 2630/1\nwait-closed 2630\n"
            // Saving the series again asks, and Yes shows the clashes of its own Resources.
            "run 1505\nselect 800 0\nkey Return 800\n"
            "wait-open 2025\nanswer yes\nclick 2025/1\nwait-open 2630\nstate 2630\nquit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("ChartNameMenu: 10:00A  Team")) << r.out.toStdString();
    const QStringList reports = r.out.split("state 2630").mid(1);
    ASSERT_EQ(reports.size(), 2) << r.out.toStdString();
    EXPECT_EQ(key_of(reports[0], "rowsText"),
              "5/10/1993\\t10:00A-11:00A\\tBoard Room\\tBoard\\t10:30A-12:00P\\n"
              "5/17/1993\\t10:00A-11:00A\\t0x40000077\\tPrivate Schedule. Description hidden."
              "\\t10:00A-11:00A\\n"
              "5/24/1993\\t10:00A-11:00A\\tBoard Room\\tAudit\\t9:00A-10:15A")
        << reports[0].toStdString();
    EXPECT_TRUE(r.out.contains("Do you want to see them ?")) << r.out.toStdString();
    EXPECT_EQ(key_of(reports[1], "rowsText"),
              "5/10/1993\\t10:00A-11:00A\\tBoard Room\\tBoard\\t10:30A-12:00P\\n"
              "5/24/1993\\t10:00A-11:00A\\tBoard Room\\tAudit\\t9:00A-10:15A")
        << reports[1].toStdString();
    // The report changes nothing: the series' two copies and the four bookings stay.
    EXPECT_EQ(testing::dump_records(QString::fromStdString(dir), "tasks").size(), 6u);
}

TEST_F(DriverChart, FontsAndColoursReachTheChartAtOnceAndItsViewIsKept) {
    add_meetings();
    const QString artifacts = qEnvironmentVariable("VARNOLA_ARTIFACTS", home.path());
    qputenv("VARNOLA_ARTIFACTS", artifacts.toUtf8());
    // The week of 3 May selected in the Week view, then the chart of it.
    const auto r =
        run("resize VARNOLA 1280 800\n" + selection() +
            "run 1506\nmouse release 200 5 5\nmouse release 200 1270 670 right\n"
            "run 1510\nexpect 902 snap false\nexpect 902 chartStart 5/3/1993 09:00\n"
            "screenshot VARNOLA chart-week-1280x800.png\nstate 902\n"
            // A larger Resource List font: taller rows at once.
            "run 1555\nwait-open 2051\nselect 1530 Chart - Resource List\nselect 1138 20\n"
            "click 1026\nclick 2\nwait-closed 2051\nstate 902\n"
            // A new chart background: the chart is made again in it, still the active view.
            "run 1556\nwait-open 2053\nselect 1541 Chart - Background\n"
            "key Ctrl+A 706\ntype 706 10\nkey Ctrl+A 707\ntype 707 20\nkey Ctrl+A 708\n"
            "type 708 30\nclick 1\nwait-closed 2053\nexpect CalendarsWnd viewMode 6\n"
            "expect VARNOLA viewMode 6\nscreenshot 902 chart-background.png\n"
            "expect 902 chartStart 5/3/1993 09:00\nquit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    const QStringList states = r.out.split("state 902").mid(1);
    ASSERT_EQ(states.size(), 2);
    EXPECT_GT(key_of(states[1], "rowHeight").toInt(), key_of(states[0], "rowHeight").toInt())
        << r.out.toStdString();
    const QImage shot(artifacts + "/chart-background.png");
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.pixelColor(shot.width() - 3, shot.height() - 3), QColor(10, 20, 30));

    // The chart was the view at exit: the next start opens in it.
    Profile ini(system_file_io(), (testing::settings_dir(home) + "/VARNOLA.INI").toStdString());
    EXPECT_EQ(ini.load().get_int("VIEW", "VIEW", 0), 6);
    const auto again =
        run("expect CalendarsWnd viewMode 6\nexpect 902 visible true\n"
            "quit\n");
    ASSERT_EQ(again.exit_code, 0) << again.out.toStdString();
}

TEST_F(DriverChart, MoreRowsThanFitScrollByTheKeys) {
    QStringList ids;
    for (uint32_t i = 0; i < 31; ++i) ids << hex(0x81000100 + i);
    const auto r = run("resize VARNOLA 800 600\nselect-resources " + ids.join(',') +
                       "\nrun 1510\nexpect 910 visible true\nstate 900\n"
                       "key Down 910\nstate 900\nkey PgDown 910\nstate 900\n"
                       "key End 910\nstate 900\nquit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    const QStringList states = r.out.split("state 900").mid(1);
    ASSERT_EQ(states.size(), 4);
    QStringList first;
    for (const QString& st : states) first << key_of(st, "visibleTexts").section(',', 0, 0);
    EXPECT_EQ(first[0], "Ann Example");
    EXPECT_EQ(first[1], "0x81000100");
    EXPECT_NE(first[2], first[1]);
    // At the end the last Resource is the last row above Free Time.
    EXPECT_TRUE(key_of(states[3], "visibleTexts").endsWith("0x8100011e,Free Time"))
        << states[3].toStdString();
}

TEST_F(DriverChart, TheSixViewsOneAfterAnotherAndTheLastIsKept) {
    add_meetings();
    // Each view's own window, shown while it is the active view.
    const char* const windows[] = {"DAYSVIEWCLASS", "200", "230", "700", "400", "902"};
    QString script = "resize VARNOLA 800 600\n";
    for (int v : {1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1, 6, 3, 5})
        script += QStringLiteral(
                      "run %1\nexpect CalendarsWnd viewMode %2\nexpect VARNOLA viewMode %2\n"
                      "expect %3 visible true\n")
                      .arg(1504 + v)
                      .arg(v)
                      .arg(windows[v - 1]);
    const auto r = run(script + "quit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    Profile ini(system_file_io(), (testing::settings_dir(home) + "/VARNOLA.INI").toStdString());
    EXPECT_EQ(ini.load().get_int("VIEW", "VIEW", 0), 5);
}

TEST_F(DriverChart, TheScheduleIconDroppedOnARowIsForThatResourceAlone) {
    // Snap on 3 May: eight hour columns of 88 pixels; half way into the sixth is 14:30.
    // On the room's row the new Schedule is the room's alone; below the rows it is for the
    // whole selected list.
    const auto r = run("resize VARNOLA 800 600\n" + selection() +
                       "run 1510\nexpect 902 columns 8\n"
                       "mouse press 2280 5 5\nmouse move 902 484 30\nmouse release 902 484 30\n"
                       "wait-open 2025\nclick 2025/2\nwait-closed 2025\nstate CalendarsWnd\n"
                       "mouse press 2280 5 5\nmouse move 902 484 300\nmouse release 902 484 300\n"
                       "wait-open 2025\nclick 2025/2\nwait-closed 2025\nstate CalendarsWnd\n"
                       "quit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    const QStringList states = r.out.split("state CalendarsWnd").mid(1);
    ASSERT_EQ(states.size(), 2);
    const QByteArray on_row = QByteArray::fromHex(key_of(states[0], "preparedRecord").toLatin1());
    ASSERT_EQ(on_row.size(), 215) << r.out.toStdString();
    EXPECT_EQ(uint8_t(on_row[34]), TaskRecord::kKindSchedule);
    EXPECT_EQ(on_row.mid(135, 4), QByteArray("\x00\x1e\x0e\x00", 4)) << "14:30";
    EXPECT_EQ(key_of(states[0], "preparedResources"), hex(room));
    EXPECT_EQ(key_of(states[1], "preparedResources"),
              hex(kUser) + "," + hex(room) + "," + hex(kOther));
}

}  // namespace
}  // namespace varnola
