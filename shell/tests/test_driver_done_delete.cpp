// Done and Delete of listed Activities through the running program (the driver's `activity`
// verb runs them as a list row does), checked against the tasks file as `varnola-store dump`
// prints it.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>
#include <map>

#include "platform/store_files.h"
#include "platform/tests/child_process.h"
#include "shell/tests/driver_support.h"
#include "shell/tests/store_dump.h"
#include "store/activity_store.h"
#include "store/resources.h"

namespace varnola {
namespace {

using testing::make_calendar;
using testing::run_script;

// The records of a set as `varnola-store dump` prints them, as bytes, by serial.
std::map<uint32_t, QByteArray> dump(const QString& dir, const QString& set) {
    // Turns the raw records into a map keyed by serial, so a test can look a record up with at()
    // and compare two whole dumps with one ==, which checks both the set of serials and each
    // record's bytes.
    const std::vector<QByteArray> records = testing::dump_records(dir, set);
    std::map<uint32_t, QByteArray> out;
    for (const QByteArray& b : records) {
        // The serial sits in bytes 2 to 5, so a record of fewer than six bytes has no full serial
        // to be filed under.
        if (b.size() < 6) continue;
        // Little-endian. Each byte goes through uint8_t because a plain char may be signed and
        // would smear its sign over the higher bits; the top byte is widened to uint32_t first so
        // that a value from 0x80 up is not shifted into the sign bit of an int.
        out[uint8_t(b[2]) | uint8_t(b[3]) << 8 | uint8_t(b[4]) << 16 |
            uint32_t(uint8_t(b[5])) << 24] = b;
    }
    return out;
}

// Reads four little-endian bytes at any offset, aligned or not. The length is not checked here, so
// off + 3 must lie inside the record.
uint32_t u32(const QByteArray& b, int off) {
    return uint8_t(b[off]) | uint8_t(b[off + 1]) << 8 | uint8_t(b[off + 2]) << 16 |
           uint32_t(uint8_t(b[off + 3])) << 24;
}

// Packs a date as the record stores it, read as one u32: day in the low byte, month in the next,
// year in the upper two. 12 May 1993 gives 12 | 5 << 8 | 1993 << 16 = 0x07C9050C.
uint32_t date_bytes(int day, int month, int year) { return day | month << 8 | year << 16; }

// A calendar of Ann (the setup user) with Room 1, Projector and Bob, and these Activities:
// a ToDo of Ann's, a Schedule Ann assigned to all three Resources (with notes), a weekly
// Schedule on 3, 10 and 17 May 1993, and a ToDo Bob holds that Room 1 assigned.
struct Calendar {
    // Removed from disk when the Calendar goes out of scope, so the calendar lives as long as the
    // test's local does.
    QTemporaryDir home;
    QString dir;
    // In the order make() adds them: 0 is Room 1, 1 is Projector, 2 is Bob. The tests index by
    // that order.
    std::vector<uint32_t> ids;
    uint32_t todo = 0, shared = 0, weekly = 0, foreign = 0;

    // Fills the calendar through the store's own functions, without starting the program. The
    // RecordStore is a local, so it is gone before run() starts the program on the same folder.
    // Gives false as soon as one step fails, hence the ASSERT_TRUE around each call.
    bool make() {
        dir = home.path() + "/cal";
        if (!make_calendar(home, dir.toStdString())) return false;
        // Declared before the ScopedPrompter that points to it, so that it is destroyed after it.
        RecordingPrompter boxes;
        ScopedPrompter scoped(&boxes);
        RecordStore store;
        if (store.store_init(34, 34, 4) != 0) return false;
        const CalendarDb db{store, dir.toStdString()};
        for (const char* n : {"Room 1", "Projector", "Bob"}) {
            uint32_t id = 0;
            if (add_resource(db, n, kSetupUserId, &id) != ResourceResult::Done) return false;
            ids.push_back(id);
        }
        ActivityContext ctx;
        ctx.store = &store;
        ctx.calendar_dir = dir.toStdString();
        // Gives the serial of the stored Activity, or 0 when add_activity refuses it; the return
        // at the end of make() relies on that 0.
        auto add = [&](TaskRecord r, std::vector<uint32_t> to, std::string note,
                       uint32_t assigner) {
            // A copy, so the assigner set here does not carry over to the next Activity added.
            ActivityContext as = ctx;
            as.user = assigner;
            ActivityDraft d{std::move(r), std::move(note)};
            return add_activity(as, d, to) ? d.record.serial : 0;
        };
        // A one-day Activity in May 1993 from 9:00 to 10:00; the third value of a ClockTime is the
        // hour.
        auto task = [](uint8_t kind, int day, const char* text) {
            TaskRecord r;
            r.kind = kind;
            r.description = text;
            r.start_date = r.stop_date = CalDate{uint8_t(day), 5, 1993};
            r.start_time = ClockTime{0, 0, 9, 0};
            r.stop_time = ClockTime{0, 0, 10, 0};
            r.priority = 'A';
            r.repeat_kind = 1;
            return r;
        };
        todo = add(task(TaskRecord::kKindToDo, 12, "Call Bob"), {kSetupUserId}, "", kSetupUserId);
        // Handing over all three ids stores one record per holder. With the three Activities that
        // have a single holder each, this makes the six records the first test counts.
        shared = add(task(TaskRecord::kKindSchedule, 14, "Review"), ids, "agenda", kSetupUserId);
        TaskRecord w = task(TaskRecord::kKindSchedule, 3, "Standup");
        w.flags = TaskRecord::kFlagRepeats;
        w.repeat_kind = 1;
        w.repeat_param = 2;  // Mondays
        // 3 May 1993 is a Monday, so the rule from the 3rd to the 17th covers the 3rd, 10th and
        // 17th. All three occurrences share one stored record.
        w.repeat_first = CalDate{3, 5, 1993};
        w.repeat_last = CalDate{17, 5, 1993};
        weekly = add(w, {kSetupUserId}, "", kSetupUserId);
        // Held by Bob and assigned by Room 1, so Ann, who runs the program, is neither its holder
        // nor its assigner.
        foreign = add(task(TaskRecord::kKindToDo, 12, "Theirs"), {ids[2]}, "", ids[0]);
        return todo && shared && weekly && foreign;
    }
    // Sets the clock first, so stamped times can be compared exactly. The script must end with a
    // newline, because quit is appended straight after it.
    testing::ScriptRun run(const QString& script) {
        return run_script("clock set 1993-05-12T14:25:31\n" + script + "quit\n", home);
    }
};

// Runs the program twice on the same folder: No has to leave the tasks as they were, which lets
// the second run, answered Yes, be checked against the same earlier dump.
TEST(DriverDoneDelete, DoneOfAToDoAsksAndStampsTheClock) {
    Calendar c;
    ASSERT_TRUE(c.make());
    const auto before = dump(c.dir, "tasks");
    ASSERT_EQ(before.size(), 6u);
    // The answer is queued before the command, since the box it is meant for opens while the
    // command runs.
    testing::ScriptRun r =
        c.run(QStringLiteral("answer no\nactivity done %1 5/12/1993\n").arg(c.todo));
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("The following To-Do will be marked as Done"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("activity done %1 gave 0").arg(c.todo)));
    EXPECT_EQ(dump(c.dir, "tasks"), before) << "No leaves the bytes";

    r = c.run(QStringLiteral("answer yes\nactivity done %1\n").arg(c.todo));
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    const auto after = dump(c.dir, "tasks");
    const QByteArray& b = after.at(c.todo);
    EXPECT_EQ(uint8_t(b[34]), 0x11);
    // The stamp is the script's clock, 1993-05-12T14:25:31: the date at offset 159, and the time
    // at 163 with seconds lowest, 31 | 25 << 8 | 14 << 16 = 0x000E191F.
    EXPECT_EQ(u32(b, 159), date_bytes(12, 5, 1993));
    EXPECT_EQ(u32(b, 163), uint32_t(31 | 25 << 8 | 14 << 16));
    // The other five records must match byte for byte; at() throws if one has disappeared, which
    // also fails the test.
    for (auto& [serial, bytes] : before)
        if (serial != c.todo) EXPECT_EQ(after.at(serial), bytes) << serial;
}

TEST(DriverDoneDelete, AStrangerGetsNothingForDoneAndABeepForDelete) {
    Calendar c;
    ASSERT_TRUE(c.make());
    const auto before = dump(c.dir, "tasks");
    // One arg() fills both %1 places. No answer is queued ahead of Done, as no box is expected
    // there; the ok is for the refusal of Delete.
    const testing::ScriptRun r = c.run(QStringLiteral("activity done %1\n"
                                                      "answer ok\n"
                                                      "activity delete %1\n"
                                                      "expect-message Only the Assigner or the "
                                                      "Resource itself can delete a Record !\n")
                                           .arg(c.foreign));
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    // The only box of the run is the refusal of Delete.
    EXPECT_EQ(r.out.count("message \""), 1) << r.out.toStdString();
    EXPECT_EQ(dump(c.dir, "tasks"), before);
}

TEST(DriverDoneDelete, TwoOfThreeHoldersPickedLeaveTheThird) {
    Calendar c;
    ASSERT_TRUE(c.make());
    const auto before = dump(c.dir, "tasks");
    const int notes_before = int(dump(c.dir, "note").size());
    // Projector is toggled twice, on and off again, so the list ends with Room 1 and Bob picked.
    // This shows that a picked line can be taken back before the dialog is confirmed.
    const testing::ScriptRun r = c.run(QStringLiteral("activity delete %1\n"
                                                      "wait-open 2021\n"
                                                      "toggle 2021/282 Room 1\n"
                                                      "toggle 2021/282 Projector\n"
                                                      "toggle 2021/282 Bob\n"
                                                      "toggle 2021/282 Projector\n"
                                                      "expect 2021/282 selected Room 1,Bob\n"
                                                      "screenshot 2021 driver_2021.png\n"
                                                      "click 2021/284\n"
                                                      "wait-closed 2021\n")
                                           .arg(c.shared));
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    const auto after = dump(c.dir, "tasks");
    // The copies of one Activity share the value at offset 18, while offset 10 tells the holder.
    // Collecting holders by that shared value finds what is left of the Review, whichever serial
    // remains.
    std::vector<uint32_t> review;
    for (auto& [serial, b] : after)
        if (u32(b, 18) == u32(before.at(c.shared), 18)) review.push_back(u32(b, 10));
    EXPECT_EQ(review, std::vector<uint32_t>{c.ids[1]}) << "only Projector's copy stays";
    // Six records less the two picked copies leave four, so no other Activity was taken along.
    EXPECT_EQ(after.size(), before.size() - 2);
    EXPECT_EQ(int(dump(c.dir, "note").size()), notes_before - 2) << "their notes went with them";
}

TEST(DriverDoneDelete, ARepeatAnsweredNoAndMarkFirst) {
    Calendar c;
    ASSERT_TRUE(c.make());
    const auto before = dump(c.dir, "tasks");
    // The doubled backslashes put a literal \n into the script, standing for a line break in the
    // box's text.
    testing::ScriptRun r = c.run(QStringLiteral("answer no\n"
                                                "activity delete %1 5/10/1993\n"
                                                "expect-message The Schedule being deleted is a "
                                                "recurring Schedule.\\nDeleting it will cause ALL "
                                                "the instances of this Schedule to be "
                                                "deleted.\\nOk to delete ?\\n\n")
                                     .arg(c.weekly));
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_EQ(dump(c.dir, "tasks"), before) << "No deletes nothing";

    // The row acted on is 17 May, yet the button drops the earliest occurrence: the rule's start
    // moves a week, from 3 to 10 May.
    r = c.run(QStringLiteral("activity done %1 5/17/1993\n"
                             "wait-open 2041\n"
                             "screenshot 2041 driver_2041.png\n"
                             "click 2041/1121\n"
                             "wait-closed 2041\n")
                  .arg(c.weekly));
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    const QByteArray b = dump(c.dir, "tasks").at(c.weekly);
    EXPECT_EQ(u32(b, 199), date_bytes(10, 5, 1993)) << "the rule starts on 10 May";
    // The record's own start date at 139 has to move together with the rule's first date at 199,
    // while the last date at 203 stays at 17 May.
    EXPECT_EQ(u32(b, 139), date_bytes(10, 5, 1993));
    EXPECT_EQ(u32(b, 203), date_bytes(17, 5, 1993));
    EXPECT_EQ(uint8_t(b[34]), 0x02) << "Mark First marks nothing done";
}

}  // namespace
}  // namespace varnola
