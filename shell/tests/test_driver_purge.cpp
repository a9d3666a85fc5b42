// The purge offer at Exit through the running program: Shift+Exit opens dialog 2062 with the
// real done share, Purge Now removes the done Activities that ended before the date chosen,
// and the warning setting decides whether a plain Exit offers it.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <set>

#include "platform/tests/child_process.h"
#include "shell/tests/driver_support.h"
#include "store/activity_store.h"
#include "store/resources.h"

namespace varnola {
namespace {

using testing::make_calendar;
using testing::run_script;

// The serials `varnola-store dump DIR tasks` lists.
std::set<uint32_t> serials(const QString& dir) {
    // Runs the built tool as a child process, so the result comes from the files on disk and not
    // from a store still in this process. Only the output is read: a dump that prints no serial
    // lines gives an empty set.
    const testing::ChildRun dumped = testing::run_child(
        {VARNOLA_BUILD_DIR "/tools/varnola-store", "dump", dir.toStdString(), "tasks"});
    std::set<uint32_t> out;
    const QRegularExpression heading("^tasks record \\d+");
    const QRegularExpression serial("^  serial\\s*[:=]?\\s*(\\d+)");
    for (const QString& line : QString::fromStdString(dumped.out).split('\n')) {
        // The text is split first because the pattern's ^ matches just at the start of the string
        // it is given. A line "  serial 12" adds 12, and other lines are passed over.
        const QRegularExpressionMatch m = serial.match(line);
        if (m.hasMatch()) out.insert(m.captured(1).toUInt());
    }
    return out;
}

// A temporary home with one calendar of three Activities, two of them done. make() must succeed
// before the serials or ini() mean anything, and the folder goes when the struct does.
struct PurgeCalendar {
    QTemporaryDir home;
    QString dir;
    uint32_t april30 = 0, may1 = 0, open = 0;

    bool make() {
        dir = home.path() + "/cal";
        if (!make_calendar(home, dir.toStdString())) return false;
        RecordingPrompter boxes;
        ScopedPrompter scoped(&boxes);
        // The store is local to make(), so it is gone before a test starts the program on the same
        // directory.
        RecordStore store;
        if (store.store_init(34, 34, 4) != 0) return false;
        ActivityContext ctx;
        ctx.store = &store;
        ctx.calendar_dir = dir.toStdString();
        // Adds a one-day Activity in 1993 and returns its serial. Zero stands for failure, which
        // is what the final return of make() tests for.
        auto add = [&](int day, int month, bool done, const char* note) {
            TaskRecord r;
            r.kind = TaskRecord::kKindSchedule | (done ? TaskRecord::kKindDone : 0);
            r.description = "Met";
            r.start_date = CalDate{uint8_t(day), uint8_t(month), 1993};
            r.stop_date = r.start_date;
            r.start_time = ClockTime{0, 0, 9, 0};
            r.stop_time = ClockTime{0, 0, 10, 0};
            r.repeat_kind = 1;
            ActivityDraft d{r, note};
            // The serial is read from the draft, which add_activity fills in; r was copied into it
            // and stays as it was.
            return add_activity(ctx, d, {kSetupUserId}) ? d.record.serial : 0;
        };
        // The two done Activities lie on either side of the purge date 1 May. The open one is
        // older than both, so only its missing done flag can keep it.
        april30 = add(30, 4, true, "minutes");
        may1 = add(1, 5, true, "");
        open = add(20, 4, false, "");
        return april30 && may1 && open;
    }
    // A file that cannot be opened reads as empty text, so the expectations on its content fail
    // and show it.
    QString ini() const {
        QFile f(testing::settings_dir(home) + "/VARNOLA.INI");
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
};

TEST(DriverPurge, ShiftExitPurgesWhatEndedBeforeTheDate) {
    PurgeCalendar c;
    ASSERT_TRUE(c.make());
    // Confirms through the dump that three are there before the run, so a smaller set afterwards
    // is the purge's work.
    ASSERT_EQ(serials(c.dir).size(), 3u);
    const testing::ScriptRun r = run_script(
        "run 1536 shift\n"
        "wait-open 2062\n"
        "texts 2062/2070\n"
        "expect 2062/2072 checked true\n"
        "expect 2062/2073 text 50\n"
        "key Ctrl+A 2062/2074/301\n"
        "type 2062/2074/301 1\n"
        "key Ctrl+A 2062/2074/300\n"
        "type 2062/2074/300 5\n"
        "screenshot 2062 driver_2062.png\n"
        "click 2062/1\n"
        "wait-closed 2062\n",
        c.home);
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    // Two of the three are done: 66 %.
    EXPECT_TRUE(r.out.contains("66 activities in your calendar are marked as done."))
        << r.out.toStdString();
    // The date is exclusive: 30 April is before 1 May and goes, while the Activity that ended on 1
    // May itself stays.
    EXPECT_EQ(serials(c.dir), (std::set<uint32_t>{c.may1, c.open}));
    EXPECT_TRUE(c.ini().contains("[DEFAULTS]")) << c.ini().toStdString();
    // Threshold and warning were not touched in the dialog, yet Purge Now writes both out with the
    // values it showed.
    EXPECT_TRUE(c.ini().contains("PURGE ON=50")) << c.ini().toStdString();
    EXPECT_TRUE(c.ini().contains("PURGE QUERY=1")) << c.ini().toStdString();
}

// The three runs share one home, so each starts with the settings the run before it saved. Their
// order matters.
TEST(DriverPurge, APlainExitOffersItOnlyWhenDueAndNotDisabled) {
    PurgeCalendar c;
    ASSERT_TRUE(c.make());
    // 66 % done reaches 50: a plain Exit offers it. Disable, 80 %, Do Not Purge.
    testing::ScriptRun r = run_script(
        "run 1536\n"
        "wait-open 2062\n"
        "click 2062/2071\n"
        "key Ctrl+A 2062/2073\n"
        "type 2062/2073 80\n"
        "click 2062/2\n"
        "wait-closed 2062\n",
        c.home);
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_EQ(serials(c.dir).size(), 3u) << "Do Not Purge removes nothing";
    // Do Not Purge turns down the removal, not the settings: the new threshold and the cleared
    // warning are both saved.
    EXPECT_TRUE(c.ini().contains("PURGE ON=80")) << c.ini().toStdString();
    EXPECT_TRUE(c.ini().contains("PURGE QUERY=0")) << c.ini().toStdString();

    // Disabled: a plain Exit just ends the run.
    r = run_script("run 1536\n", c.home);
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    // The script waits for no dialog here, so the output is searched for its number as well.
    EXPECT_FALSE(r.out.contains("2062")) << r.out.toStdString();

    // Shift+Exit still offers it.
    r = run_script("run 1536 shift\nwait-open 2062\nclick 2062/2\nwait-closed 2062\n", c.home);
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    // The run before left 0. Shift+Exit opens with the warning checked, and closing with Do Not
    // Purge saves that as 1 again.
    EXPECT_TRUE(c.ini().contains("PURGE QUERY=1")) << "opens with Warn checked";
}

}  // namespace
}  // namespace varnola
