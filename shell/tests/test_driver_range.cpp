// Archive and range delete through the running program: dialog 2057 in both modes, the
// archive path checked by identity, an existing archive asked about, and the files as
// `varnola-store dump` and `check` read them.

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

// The set name is passed on to the dump because the two kinds of directory differ: the tests ask
// for "tasks" in a calendar and "task" in an archive.
std::set<uint32_t> serials(const QString& dir, const char* set) {
    const testing::ChildRun dumped = testing::run_child(
        {VARNOLA_BUILD_DIR "/tools/varnola-store", "dump", dir.toStdString(), set});
    std::set<uint32_t> out;
    const QRegularExpression serial("^  serial\\s+(\\d+)");
    for (const QString& line : QString::fromStdString(dumped.out).split('\n')) {
        const QRegularExpressionMatch m = serial.match(line);
        // Collecting into a set drops the order and any repeats, so the tests compare which
        // Activities exist and not how they are stored.
        if (m.hasMatch()) out.insert(m.captured(1).toUInt());
    }
    return out;
}

struct RangeCalendar {
    QTemporaryDir home;
    QString dir;
    std::vector<uint32_t> in_may;
    uint32_t june = 0;

    bool make() {
        dir = home.path() + "/cal";
        if (!make_calendar(home, dir.toStdString())) return false;
        RecordingPrompter boxes;
        // Set up before the store is touched and kept until make() returns. It points at boxes,
        // which is declared first and therefore outlives it.
        ScopedPrompter scoped(&boxes);
        // Local to make(), so no store of this process is left when run() starts the program on
        // the directory.
        RecordStore store;
        if (store.store_init(34, 34, 4) != 0) return false;
        ActivityContext ctx;
        ctx.store = &store;
        ctx.calendar_dir = dir.toStdString();
        auto add = [&](int day, int month, const char* text, const char* note) {
            TaskRecord r;
            r.kind = TaskRecord::kKindToDo;
            r.description = text;
            r.start_date = r.stop_date = CalDate{uint8_t(day), uint8_t(month), 1993};
            r.priority = 'A';
            r.repeat_kind = 1;
            ActivityDraft d{r, note};
            // Gives the serial that add_activity put into the draft, or 0 when adding failed.
            return add_activity(ctx, d, {kSetupUserId}) ? d.record.serial : 0;
        };
        in_may = {add(3, 5, "one", "a note"), add(4, 5, "two", ""), add(5, 5, "three", "")};
        june = add(1, 6, "later", "");
        return june != 0;
    }
    // The script must begin with the last digit of the command and a line break, and end with a
    // line break. "0\n" makes "run 1560" for Archive and "1\n" makes "run 1561" for Delete; quit
    // is added at the end.
    testing::ScriptRun run(const QString& script) {
        // The selection is 12 May; the range is set to the whole of May.
        return run_script("run 156" + script + "quit\n", home, {}, "1993-05-12T09:00:00");
    }
};

// Only the days are typed; month and year stay those of the selection. Ctrl+A selects the old
// number so that typing replaces it. Lowering the start first keeps the range in order at each
// step: 12 to 12 May, then 1 to 12, then 1 to 31.
const char* kMayRange =
    "key Ctrl+A 2057/1624/301\n"
    "type 2057/1624/301 1\n"
    "key Ctrl+A 2057/1625/301\n"
    "type 2057/1625/301 31\n";

// Tries an empty path, the calendar's own path with a slash added, and a link to it. Each is
// refused with the dialog left open, so the same dialog can then take a good path.
TEST(DriverRange, ArchiveRefusesTheCalendarItselfThenAsksBeforeReplacing) {
    RangeCalendar c;
    ASSERT_TRUE(c.make());
    const QString archive = c.home.path() + "/old";
    // The link's path differs from the calendar's as text, so the refusal can pass only if the
    // program looks at what the path leads to.
    ASSERT_TRUE(QFile::link(c.dir, c.home.path() + "/link"));
    // Each answer stands before the click that raises its box, and expect-message afterwards
    // checks which box it was.
    testing::ScriptRun r = c.run(QStringLiteral("0\n"
                                                "wait-open 2057\n"
                                                "%1"
                                                "expect 2057 title Archive\n"
                                                "expect 2057/1630 visible false\n"
                                                "expect 2057/1623 visible false\n"
                                                "answer ok\n"
                                                "click 2057/1\n"
                                                "expect-message Please specify path for archive "
                                                "directory.\n"
                                                "type 2057/1620 %2/\n"
                                                "answer ok\n"
                                                "click 2057/1\n"
                                                "expect-message Cannot archive over current "
                                                "calendar !\\nPlease specify another path.\n"
                                                "key Ctrl+A 2057/1620\n"
                                                "type 2057/1620 %3\n"
                                                "answer ok\n"
                                                "click 2057/1\n"
                                                "expect-message Cannot archive over current "
                                                "calendar !\\nPlease specify another path.\n"
                                                "key Ctrl+A 2057/1620\n"
                                                "type 2057/1620 %4\n"
                                                "screenshot 2057 driver_2057_archive.png\n"
                                                "click 2057/1\n"
                                                "wait-closed 2057\n")
                                     .arg(kMayRange, c.dir, c.home.path() + "/link", archive));
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    const std::set<uint32_t> may(c.in_may.begin(), c.in_may.end());
    // The archived Activities keep their serials, so the set saved by make() can be compared
    // directly.
    EXPECT_EQ(serials(archive, "task"), may);
    EXPECT_EQ(serials(c.dir, "tasks"), std::set<uint32_t>{c.june});
    const testing::ChildRun check = testing::run_child(
        {VARNOLA_BUILD_DIR "/tools/varnola-store", "check", archive.toStdString()});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find("task: clean, 3 records"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("note: clean, 1 records"), std::string::npos) << check.out;

    // Again into the same archive: asked first; No keeps the dialog open and the old one.
    r = c.run(QStringLiteral("0\n"
                             "wait-open 2057\n"
                             "key Ctrl+A 2057/1625/300\n"
                             "type 2057/1625/300 6\n"
                             "click 2057/1622\n"
                             "type 2057/1620 %1\n"
                             "answer no\n"
                             "click 2057/1\n"
                             "expect-message An archive already exists in %1.\\nDo you want to "
                             "replace it ?\n"
                             "expect 2057 visible true\n"
                             "answer yes\n"
                             "click 2057/1\n"
                             "wait-closed 2057\n")
                  .arg(archive));
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    // The three May serials are no longer there, so the old archive was replaced and not added to.
    EXPECT_EQ(serials(archive, "task"), std::set<uint32_t>{c.june}) << "replaced";
    EXPECT_EQ(serials(c.dir, "tasks"), std::set<uint32_t>{c.june}) << "delete was unchecked";
}

TEST(DriverRange, DeleteWithPromptKeepsTheOneAnsweredNo) {
    RangeCalendar c;
    ASSERT_TRUE(c.make());
    const testing::ScriptRun r = c.run(QStringLiteral("1\n"
                                                      "wait-open 2057\n"
                                                      "%1"
                                                      "expect 2057 title Delete\n"
                                                      "expect 2057/1620 visible false\n"
                                                      "expect 2057/1622 text Prompt before "
                                                      "Deletion\n"
                                                      "expect 2057/1622 checked true\n"
                                                      "screenshot 2057 driver_2057_delete.png\n"
                                                      "answer yes\n"
                                                      "answer no\n"
                                                      "answer yes\n"
                                                      "click 2057/1\n"
                                                      "wait-closed 2057\n")
                                           .arg(kMayRange));
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_EQ(serials(c.dir, "tasks"), (std::set<uint32_t>{c.in_may[1], c.june}));
    EXPECT_EQ(r.out.count("will be Deleted"), 3) << r.out.toStdString();
}

// Without Prompt the delete asks nothing; a series that also runs after the range stays, and
// the user is told how many did.
TEST(DriverRange, DeleteWithoutPromptAsksNothingAndCountsTheSeriesLeft) {
    RangeCalendar c;
    ASSERT_TRUE(c.make());
    // Declared outside the block because the check after the run needs it, while the store inside
    // the block must be gone before the program starts.
    uint32_t series = 0;
    {
        RecordingPrompter boxes;
        ScopedPrompter scoped(&boxes);
        RecordStore store;
        ASSERT_EQ(store.store_init(34, 34, 4), 0);
        ActivityContext ctx;
        ctx.store = &store;
        ctx.calendar_dir = c.dir.toStdString();
        TaskRecord r;
        r.kind = TaskRecord::kKindSchedule;
        r.description = "weekly";
        r.start_date = r.stop_date = CalDate{24, 5, 1993};
        r.start_time = ClockTime{0, 0, 9, 0};
        r.stop_time = ClockTime{0, 0, 10, 0};
        r.flags = TaskRecord::kFlagRepeats;
        r.repeat_kind = 1;
        r.repeat_param = 2;  // Mondays
        r.repeat_first = CalDate{24, 5, 1993};
        // The series falls on 24 and 31 May and on 7 and 14 June: two dates inside the range and
        // two after it, which makes it one to be left.
        r.repeat_last = CalDate{14, 6, 1993};
        ActivityDraft d{r, ""};
        ASSERT_TRUE(add_activity(ctx, d, {kSetupUserId}));
        series = d.record.serial;
    }
    // Prompting starts checked in Delete mode, so one click turns it off. The single answer is for
    // the box with the count, which is checked for once the dialog has closed.
    const testing::ScriptRun r = c.run(QStringLiteral("1\n"
                                                      "wait-open 2057\n"
                                                      "%1"
                                                      "click 2057/1622\n"
                                                      "expect 2057/1622 checked false\n"
                                                      "answer ok\n"
                                                      "click 2057/1\n"
                                                      "wait-closed 2057\n"
                                                      "expect-message 1 repeating Activities also "
                                                      "occur outside the range and were left in "
                                                      "the calendar.\n")
                                           .arg(kMayRange));
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_EQ(serials(c.dir, "tasks"), (std::set<uint32_t>{series, c.june}));
    EXPECT_EQ(r.out.count("will be Deleted"), 0) << r.out.toStdString();
    // Counts every box in the output whatever its text, so a question worded differently from the
    // one above would be noticed as well.
    EXPECT_EQ(r.out.count("message \""), 1) << "only the count of series left";
}

}  // namespace
}  // namespace varnola
