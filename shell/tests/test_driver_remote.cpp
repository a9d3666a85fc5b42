// The Remote commands through the real program: check-out (2052), the registry (2621), the
// Update dialog (2050) with its preview (2620), the error log and its viewer.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/store_files.h"
#include "sched/remote_calendar.h"
#include "shell/tests/driver_support.h"
#include "store/activity_store.h"

namespace varnola::testing {
namespace {

constexpr uint32_t kMe = 0x40000005;

QString read_all(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

QString run_tool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(VARNOLA_BUILD_DIR "/tools/varnola-store"), args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class RemoteDriverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        cal = home.path().toStdString() + "/cal";
        trip = home.path().toStdString() + "/trip";
        OffsetClock clock(LocalMoment{1993, 5, 10, 9, 0, 0, 2}, false);
        set_program_clock(&clock);
        ASSERT_TRUE(make_calendar(home, cal));
        store.store_init(34, 34, 4);
        ActivityContext here;
        here.store = &store;
        here.calendar_dir = cal;
        ActivityDraft d;
        d.record.kind = TaskRecord::kKindSchedule;
        d.record.description = "Dentist";
        d.record.start_date = d.record.stop_date = CalDate{5, 1, 1993};
        d.record.start_time = ClockTime{0, 0, 9, 0};
        d.record.stop_time = ClockTime{0, 0, 10, 0};
        d.record.repeat_kind = 1;
        {
            RecordingPrompter boxes;
            ScopedPrompter scoped(&boxes);
            ASSERT_TRUE(add_activity(here, d, {kMe}));
        }
        set_program_clock(nullptr);
        qputenv("XDG_STATE_HOME", (home.path() + "/state").toUtf8());
        saved_path = qgetenv("PATH");
    }
    void TearDown() override {
        qputenv("PATH", saved_path);
        qunsetenv("XDG_STATE_HOME");
    }
    QString q(const std::string& s) const { return QString::fromStdString(s); }

    // Checks out through the logic, then adds a Schedule in the copy that overlaps the
    // Dentist here.
    void check_out_with_conflict() {
        OffsetClock clock(LocalMoment{1993, 5, 11, 8, 0, 0, 3}, false);
        set_program_clock(&clock);
        RecordingPrompter boxes;
        ScopedPrompter scoped(&boxes);
        RemoteContext ctx;
        ctx.store = &store;
        ctx.calendar_dir = cal;
        ASSERT_TRUE(create_transaction_calendar(ctx, trip, nullptr));
        ActivityContext there;
        there.store = &store;
        there.calendar_dir = trip;
        ActivityDraft d;
        d.record.kind = TaskRecord::kKindSchedule;
        d.record.description = "Overlap";
        d.record.start_date = d.record.stop_date = CalDate{5, 1, 1993};
        d.record.start_time = ClockTime{0, 30, 9, 0};
        d.record.stop_time = ClockTime{0, 30, 10, 0};
        d.record.repeat_kind = 1;
        ASSERT_TRUE(add_activity(there, d, {kMe}));
        set_program_clock(nullptr);
    }
    // A viewer first on PATH that records its arguments, one per line, and exits with code.
    QString fake_viewer(int code) {
        const QString bin = home.path() + "/bin";
        QDir().mkpath(bin);
        const QString out = home.path() + "/viewer-args.txt";
        QFile f(bin + "/xdg-open");
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n"
                               "exit %2\n")
                    .arg(out)
                    .arg(code)
                    .toUtf8());
        f.close();
        ::chmod((bin + "/xdg-open").toLocal8Bit().constData(), 0755);
        qputenv("PATH", (bin + ":" + QString::fromUtf8(saved_path)).toUtf8());
        return out;
    }

    QTemporaryDir home;
    std::string cal, trip;
    RecordStore store;
    QByteArray saved_path;
};

TEST_F(RemoteDriverTest, CheckOutRefusesTheCalendarInUseThenMakesTheCopyAndListsIt) {
    const QString link = home.path() + "/link";
    ASSERT_TRUE(QFile::link(q(cal), link));
    const QString script =
        QStringLiteral(
            "run 1538\n"
            "wait-open 2052\n"
            "expect StatusWnd message Please wait. Creating transaction databases.\n"
            "screenshot 2052 remote-2052.png\n"
            "answer ok\n"
            "type 2052/1540 %1/\n"
            "click 2052/1\n"
            "expect-message The transaction calendar cannot be made in the directory of the "
            "calendar in use.\n"
            "key Ctrl+A 2052/1540\n"
            "answer ok\n"
            "type 2052/1540 %2\n"
            "click 2052/1\n"
            "expect-message The transaction calendar cannot be made in the directory of the "
            "calendar in use.\n"
            "key Ctrl+A 2052/1540\n"
            "type 2052/1540 %3\n"
            "click 2052/1\n"
            "wait-closed 2052\n"
            "expect StatusWnd message Sucesssfully created transaction databases.\n"
            "run 1750\n"
            "wait-open 2621\n"
            "texts 2621/2625\n"
            "screenshot 2621 remote-2621.png\n"
            "click 2621/1\n"
            "wait-closed 2621\n"
            "run 1539\n"
            "wait-open 2050\n"
            "expect 2050/1521 checked true\n"
            "screenshot 2050 remote-2050.png\n"
            "answer ok\n"
            "type 2050/1520 %1\n"
            "click 2050/1\n"
            "expect-message The calendar in use cannot be updated from itself.\n"
            "click 2050/2\n"
            "quit\n")
            .arg(q(cal), link, q(trip));
    const ScriptRun r = run_script(script, home, {}, "1993-05-12T09:40:00");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("2625: * Ann Example  since May 12,1993   9:4"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("  in " + q(trip) + " on ")) << r.out.toStdString();

    // The copy's calendar record: checked out on 12 May 1993, the transaction byte, the user.
    const QString config = run_tool({"dump", q(trip), "config"});
    EXPECT_TRUE(config.contains("checked out   12.5.1993 09:4")) << config.toStdString();
    EXPECT_TRUE(config.contains("by user       0x40000005")) << config.toStdString();
    // Bytes 242 to 254 in the hex lines: 12 May 1993, the time, 1, the setup user.
    const QString hex = config.section("bytes         255\n", 1).remove(' ').remove('\n');
    EXPECT_EQ(hex.mid(2 * 242, 8), "0c05c907") << hex.toStdString();
    EXPECT_EQ(hex.mid(2 * 250, 10), "0105000040") << hex.toStdString();
    // Its tasks are the user's local ones, byte for byte.
    const QString local_tasks = run_tool({"dump", q(cal), "tasks"});
    const QString remote_tasks = run_tool({"dump", q(trip), "tasks"});
    EXPECT_EQ(remote_tasks, local_tasks);
    const QString registry = run_tool({"dump", q(cal), "checkout"});
    EXPECT_TRUE(registry.contains("state         out")) << registry.toStdString();
    EXPECT_TRUE(registry.contains(q(trip))) << registry.toStdString();
    EXPECT_TRUE(run_tool({"check", q(cal)}).contains("checkout: clean, 1 records"));
}

TEST_F(RemoteDriverTest, AConflictIsLoggedPreviewedRejectedAndTheLogOpensInTheViewer) {
    check_out_with_conflict();
    const QString args = fake_viewer(0);
    const QString before = run_tool({"dump", q(cal), "tasks"});
    const QString log = home.path() + "/state/varnola/error.log";
    const QString script =
        QStringLiteral(
            "run 1539\n"
            "wait-open 2050\n"
            "type 2050/1520 %1\n"
            "click 2050/1\n"
            "wait-open 2620\n"
            "expect 2620 items 0:rejected:Schedule conflict: \"Overlap\" on 01/05/1993 for Ann "
            "Example (not added unless accepted)\n"
            "screenshot 2620 remote-2620.png\n"
            "answer yes\n"
            "click 2620/1\n"
            "wait-closed 2620\n"
            "expect-message Error log created in file %2.\\nDo you wish to view it now?\\n\n"
            "sleep 1500\n"
            "quit\n")
            .arg(q(trip), log);
    const ScriptRun r = run_script(script, home);
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_EQ(read_all(log),
              "Conflict          : You have a conflicting Schedule on  01/05/1993.\r\n");
    EXPECT_EQ(read_all(args), log + "\n");
    EXPECT_EQ(run_tool({"dump", q(cal), "tasks"}), before);
}

// The box of a line set through the driver decides; a second Update of the same copy
// offers nothing.
TEST_F(RemoteDriverTest, AnAcceptedConflictIsAddedAndASecondUpdateOffersNothing) {
    check_out_with_conflict();
    const QString before = run_tool({"dump", q(cal), "tasks"});
    const QString update = QStringLiteral(
                               "run 1539\n"
                               "wait-open 2050\n"
                               "type 2050/1520 %1\n"
                               "click 2050/1\n"
                               "wait-open 2620\n")
                               .arg(q(trip));
    const QString script = update +
                           "check 2620/2622 0 on\n"
                           "expect 2620 items 0:accepted:Schedule conflict: \"Overlap\" on "
                           "01/05/1993 for Ann Example (not added unless accepted)\n"
                           "answer no\n"
                           "click 2620/1\n"
                           "wait-closed 2620\n" +
                           update +
                           "expect 2620 items \n"
                           "click 2620/1\n"
                           "wait-closed 2620\n"
                           "quit\n";
    const ScriptRun r = run_script(script, home);
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    const QString after = run_tool({"dump", q(cal), "tasks"});
    EXPECT_TRUE(before.contains("tasks: 1 records")) << before.toStdString();
    EXPECT_TRUE(after.contains("tasks: 2 records")) << after.toStdString();
    EXPECT_TRUE(after.contains("\"Overlap\"")) << after.toStdString();
}

TEST_F(RemoteDriverTest, AViewerThatCannotStartOrCannotLaunchGives929) {
    check_out_with_conflict();
    const QString log = home.path() + "/state/varnola/error.log";
    const QString script = QStringLiteral(
                               "run 1539\n"
                               "wait-open 2050\n"
                               "type 2050/1520 %1\n"
                               "click 2050/1\n"
                               "wait-open 2620\n"
                               "answer yes\n"
                               "click 2620/2\n"
                               "wait-closed 2620\n"
                               "sleep 1500\n"
                               "quit\n")
                               .arg(q(trip));
    const QString expected = "Cannot launch (xdg-open) to show the error log (" + log + ").";
    // No viewer at all on PATH.
    const QString empty = home.path() + "/empty";
    QDir().mkpath(empty);
    qputenv("PATH", empty.toUtf8());
    ScriptRun r = run_script(script, home);
    EXPECT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(expected)) << r.out.toStdString();
    // A viewer that says it could not launch anything.
    fake_viewer(3);
    r = run_script(script, home);
    EXPECT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(expected)) << r.out.toStdString();
}

}  // namespace
}  // namespace varnola::testing
