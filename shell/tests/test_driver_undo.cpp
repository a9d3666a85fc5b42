// Undo of a range delete through the running program: dialog 2057 says what Undo can do,
// the status line and the Edit menu's item (1730) name the removal, the generation survives
// a restart, an Activity added in between takes a serial above the removed ones, and the
// Undo puts back exactly what was removed, as `varnola-store dump` shows it.

#include <gtest/gtest.h>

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

std::string dump(const QString& dir, const char* set) {
    return testing::run_child(
               {VARNOLA_BUILD_DIR "/tools/varnola-store", "dump", dir.toStdString(), set})
        .out;
}

// The records of a dump, each from its "SET record N" line to the next record's.
std::vector<std::string> records(const std::string& dump) {
    std::vector<std::string> out;
    bool in_record = false;
    for (const QString& line : QString::fromStdString(dump).split('\n')) {
        if (!line.startsWith(' ')) {
            in_record = line.contains(" record ");
            if (in_record) out.emplace_back();
        }
        if (in_record) out.back() += line.toStdString() + "\n";
    }
    return out;
}

struct UndoCalendar {
    QTemporaryDir home;
    QString dir;
    RecordingPrompter boxes;
    ScopedPrompter scoped{&boxes};
    RecordStore store;
    ActivityContext ctx;

    bool make() {
        dir = home.path() + "/cal";
        if (!make_calendar(home, dir.toStdString())) return false;
        if (store.store_init(34, 34, 4) != 0) return false;
        ctx.store = &store;
        ctx.calendar_dir = dir.toStdString();
        return true;
    }
    uint32_t add(int day, int month, const std::string& text, const std::string& note) {
        TaskRecord r;
        r.kind = TaskRecord::kKindToDo;
        r.description = text;
        r.start_date = r.stop_date = CalDate{uint8_t(day), uint8_t(month), 1993};
        r.priority = 'A';
        r.repeat_kind = 1;
        ActivityDraft d{r, note};
        return add_activity(ctx, d, {kSetupUserId}) ? d.record.serial : 0;
    }
    // A ToDo of 1993 marked done on that day.
    uint32_t add_done(int day, int month, const std::string& text, const std::string& note) {
        TaskRecord r;
        r.kind = TaskRecord::kKindToDo | TaskRecord::kKindDone;
        r.description = text;
        r.start_date = r.stop_date = CalDate{uint8_t(day), uint8_t(month), 1993};
        r.set_done_stamp(r.start_date, ClockTime{0, 15, 10, 0});
        r.priority = 'A';
        r.repeat_kind = 1;
        ActivityDraft d{r, note};
        return add_activity(ctx, d, {kSetupUserId}) ? d.record.serial : 0;
    }
    testing::ScriptRun run(const QString& script) {
        return run_script(script + "quit\n", home, {}, "1993-05-12T09:00:00");
    }
};

const char* kDeleteMay =
    "run 1561\n"
    "wait-open 2057\n"
    "key Ctrl+A 2057/1624/301\n"
    "type 2057/1624/301 1\n"
    "key Ctrl+A 2057/1625/301\n"
    "type 2057/1625/301 31\n"
    "click 2057/1622\n"
    "click 2057/1\n"
    "wait-closed 2057\n";

TEST(DriverUndo, ARangeDeleteOfFortyComesBackWholeAfterARestart) {
    UndoCalendar c;
    ASSERT_TRUE(c.make());
    c.add(30, 4, "April", "stays");
    uint32_t highest = 0;
    for (int i = 0; i < 40; ++i)
        highest = std::max(highest, c.add(1 + i % 31, 5, "May " + std::to_string(i),
                                          i % 2 ? "" : "note " + std::to_string(i)));
    const std::string tasks_before = dump(c.dir, "tasks");
    const std::string notes_before = dump(c.dir, "note");
    ASSERT_EQ(records(tasks_before).size(), 41u) << tasks_before;

    testing::ScriptRun r =
        c.run(QStringLiteral(
                  "expect 1730 enabled false\n"
                  "run 1561\n"
                  "wait-open 2057\n"
                  "expect 2057/1630 text The selected Activities will be removed. Edit > Undo can "
                  "restore them until your next removal.\n"
                  "screenshot 2057 driver_2057_delete_undo.png\n"
                  "click 2057/2\n"
                  "wait-closed 2057\n"
                  "%1"
                  "expect StatusWnd message 40 Activities removed. Edit > Undo restores them.\n"
                  "expect 1730 text &Undo Delete\n"
                  "expect 1730 enabled true\n"
                  "popup 3001\n"
                  "screenshot 3001 driver_edit_undo.png\n"
                  "key Escape\n")
                  .arg(kDeleteMay));
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_EQ(records(dump(c.dir, "tasks")).size(), 1u) << "only April is left";
    EXPECT_NE(dump(c.dir, "undo").find("head          range delete"), std::string::npos)
        << dump(c.dir, "undo");

    // Added while the removed ones are kept: a serial above all of them.
    const uint32_t added = c.add(7, 6, "June", "");
    EXPECT_GT(added, highest);

    // After a restart: asked, then restored.
    r =
        c.run(QStringLiteral("expect 1730 text &Undo Delete\n"
                             "answer yes\n"
                             "menu 1730\n"
                             "expect-message Restore the 40 Activities removed by Delete on "
                             "05/12/1993 at 9:00AM ?\n"
                             "expect 1730 enabled false\n"));
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_EQ(dump(c.dir, "note"), notes_before) << "every note back, with its id";
    std::vector<std::string> now = records(dump(c.dir, "tasks"));
    std::vector<std::string> before = records(tasks_before);
    ASSERT_EQ(now.size(), before.size() + 1);
    // The June one aside, each record is back byte for byte.
    auto june = std::find_if(now.begin(), now.end(), [&](const std::string& rec) {
        return rec.find("\"June\"") != std::string::npos;
    });
    ASSERT_NE(june, now.end());
    now.erase(june);
    EXPECT_EQ(now, before);
    const testing::ChildRun check = testing::run_child(
        {VARNOLA_BUILD_DIR "/tools/varnola-store", "check", c.dir.toStdString()});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find("undo: clean, 0 records"), std::string::npos) << check.out;
}

TEST(DriverUndo, AfterASecondRangeDeleteOnlyTheNewestComesBack) {
    UndoCalendar c;
    ASSERT_TRUE(c.make());
    const uint32_t first = c.add(3, 5, "first", "one");
    testing::ScriptRun r = c.run(kDeleteMay);
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    const uint32_t second = c.add(4, 5, "second", "two");
    r = c.run(QStringLiteral("%1"
                             "answer yes\n"
                             "menu 1730\n"
                             "expect-message Restore the 1 Activities removed by Delete on "
                             "05/12/1993 at 9:00AM ?\n")
                  .arg(kDeleteMay));
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    const std::string tasks = dump(c.dir, "tasks");
    EXPECT_NE(tasks.find("\"second\""), std::string::npos) << tasks;
    EXPECT_EQ(tasks.find("\"first\""), std::string::npos) << tasks;
    EXPECT_GT(second, first);
}

// The clean-up of done Activities (1717, run through a function key) removes them in bulk
// like a purge and is kept for Undo the same way: the status line and 1730 name it, and the
// Undo puts the Activities back and takes them out of the done file again.
TEST(DriverUndo, ACleanUpOfDoneActivitiesComesBackAndLeavesTheDoneFile) {
    UndoCalendar c;
    ASSERT_TRUE(c.make());
    c.add_done(3, 5, "done in May", "its note");
    c.add_done(20, 4, "done in April", "");
    c.add(4, 5, "still open", "open");
    const std::string tasks_before = dump(c.dir, "tasks");
    const std::string notes_before = dump(c.dir, "note");
    const std::string done_before = dump(c.dir, "donetask");
    ASSERT_EQ(records(tasks_before).size(), 3u) << tasks_before;

    testing::ScriptRun r =
        c.run(QStringLiteral("expect 1730 enabled false\n"
                             "run 1717\n"
                             "expect StatusWnd message 2 Activities removed. Edit > Undo restores "
                             "them.\n"
                             "expect 1730 text &Undo Clean Up\n"
                             "expect 1730 enabled true\n"));
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_EQ(records(dump(c.dir, "tasks")).size(), 1u) << "the open one stays";
    EXPECT_EQ(records(dump(c.dir, "donetask")).size(), records(done_before).size() + 2);
    const std::string kept = dump(c.dir, "undo");
    EXPECT_NE(kept.find("head          clean-up"), std::string::npos) << kept;
    // Both in one pack, each with its task record, its note and the done record written.
    EXPECT_NE(kept.find("pack of       2"), std::string::npos) << kept;
    EXPECT_NE(kept.find("text          \"its note\""), std::string::npos) << kept;
    EXPECT_EQ(QString::fromStdString(kept).count("done record   written by the clean-up"), 2)
        << kept;

    r =
        c.run(QStringLiteral("answer yes\n"
                             "menu 1730\n"
                             "expect-message Restore the 2 Activities removed by Clean Up on "
                             "05/12/1993 at 9:00AM ?\n"
                             "expect 1730 enabled false\n"));
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_EQ(dump(c.dir, "tasks"), tasks_before);
    EXPECT_EQ(dump(c.dir, "note"), notes_before);
    EXPECT_EQ(dump(c.dir, "donetask"), done_before) << "the done records went again";
    const testing::ChildRun check = testing::run_child(
        {VARNOLA_BUILD_DIR "/tools/varnola-store", "check", c.dir.toStdString()});
    EXPECT_EQ(check.status, 0) << check.out;
}

}  // namespace
}  // namespace varnola
