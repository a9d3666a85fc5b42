// Conflict detection over a small calendar built through the store's operations.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/string_table.h"
#include "sched/conflict.h"
#include "store/tests/activity_fixture.h"

namespace varnola::testing {
namespace {

// Checks how a proposed Schedule is compared with the stored ones of each Resource and what each
// answer to the conflict dialog leads to. The tests add records to the fixture's store and run the
// check with hooks that answer in place of the dialog, noting each candidate shown. The result is
// 0 when the Schedule may be stored and 1 when it may not. Some hooks also change the store or its
// files before they answer, because the check has to read again after a dialog.
constexpr uint32_t kRoom = 0x81000001;
constexpr uint32_t kOther = 0x40000006;
constexpr uint32_t kEmpty = 0x81000002;

ClockTime T(int h, int m) { return ClockTime{0, uint8_t(m), uint8_t(h), 0}; }

// The text tells the records apart when a test looks at which ones were shown, and in which order.
TaskRecord schedule(CalDate d1, ClockTime t1, CalDate d2, ClockTime t2, std::string text = "Busy") {
    TaskRecord r = make_task(TaskRecord::kKindSchedule, d1, d2, std::move(text));
    r.start_time = t1;
    r.stop_time = t2;
    return r;
}

class ConflictTest : public CalendarFixture {
  protected:
    // Answers every dialog with `answer` and records what it showed.
    ConflictHooks hooks(int answer) {
        // The hook captures this, so it must not outlive the test. It keeps a copy of each
        // candidate, which stays readable after the check has moved on.
        ConflictHooks h;
        h.user = kUser;
        h.show_conflict = [this, answer](const ConflictView& v) {
            shown.push_back(v.candidate);
            return answer;
        };
        return h;
    }
    // Takes proposed by value, so a conflict mark or new times set by the check are lost here.
    // Tests that look at those call check_conflicts() with their own record.
    int check(TaskRecord proposed, std::vector<uint32_t> ids, const ConflictHooks& h) {
        return check_conflicts(db, proposed, ids, h, &stats);
    }
    CalendarDb db{store, std::string()};
    std::vector<TaskRecord> shown;
    ConflictStats stats;
    void SetUp() override {
        CalendarFixture::SetUp();
        db.dir = dir;
    }
};

// The stored Schedule is 9:00 to 10:00. Ones that only touch it, 8:00 to 9:00 and 10:00 to 11:00,
// are no conflict, while sharing a start or a stop with real overlap is.
TEST_F(ConflictTest, OverlapOnTheSameDayFollowsTheFourClauses) {
    add(schedule(D(10, 5, 1993), T(9, 0), D(10, 5, 1993), T(10, 0)), {kRoom});
    struct Case {
        ClockTime from, to;
        bool conflict;
    } cases[] = {
        {T(9, 30), T(9, 45), true},
        {T(8, 0), T(12, 0), true},
        {T(9, 0), T(9, 30), true},
        {T(8, 0), T(10, 0), true},
        {T(10, 0), T(11, 0), false},
        {T(8, 0), T(9, 0), false},
        // Zero length at the stored one's stop: only equal stops make it a conflict.
        {T(10, 0), T(10, 0), true},
    };
    for (const Case& c : cases) {
        // shown gathers over the whole test, so it is emptied for each row to make the count
        // belong to that row alone.
        shown.clear();
        int r = check(schedule(D(10, 5, 1993), c.from, D(10, 5, 1993), c.to, "New"), {kRoom},
                      hooks(kConflictCancel));
        SCOPED_TRACE(std::to_string(c.from.hour) + ":" + std::to_string(c.from.minute));
        EXPECT_EQ(shown.size(), c.conflict ? 1u : 0u);
        EXPECT_EQ(r, c.conflict ? 1 : 0);
    }
}

// Compares pairs of records directly, without the store. In the third pair both start at 9:00, but
// the proposed one stops at 8:00 on 10 May, an hour before the candidate begins, so an equal time
// of day must not count as an equal start.
TEST_F(ConflictTest, SchedulesOverSeveralDaysCompareAsWholeMoments) {
    struct Case {
        TaskRecord candidate, proposed;
        bool conflict;
    } cases[] = {
        // Across midnight: times of day alone miss it.
        {schedule(D(9, 5, 1993), T(22, 0), D(10, 5, 1993), T(2, 0)),
         schedule(D(10, 5, 1993), T(1, 0), D(10, 5, 1993), T(1, 30)), true},
        // Inside a three-day Schedule.
        {schedule(D(9, 5, 1993), T(9, 0), D(11, 5, 1993), T(10, 0)),
         schedule(D(10, 5, 1993), T(12, 0), D(10, 5, 1993), T(13, 0)), true},
        // The same time of day a day earlier is not the same start.
        {schedule(D(10, 5, 1993), T(9, 0), D(10, 5, 1993), T(10, 0)),
         schedule(D(9, 5, 1993), T(9, 0), D(10, 5, 1993), T(8, 0)), false},
        // Touching over midnight.
        {schedule(D(9, 5, 1993), T(20, 0), D(10, 5, 1993), T(0, 0)),
         schedule(D(10, 5, 1993), T(0, 0), D(10, 5, 1993), T(1, 0)), false},
    };
    for (const Case& c : cases) EXPECT_EQ(schedules_overlap(c.candidate, c.proposed), c.conflict);
}

TEST_F(ConflictTest, OnlySchedulesTakePart) {
    CalDate day = D(10, 5, 1993);
    add(make_task(TaskRecord::kKindToDo, day, day), {kRoom});
    add(make_task(TaskRecord::kKindEvent, day, day), {kRoom});
    EXPECT_EQ(check(schedule(day, T(9, 0), day, T(10, 0)), {kRoom}, hooks(kConflictCancel)), 0);
    EXPECT_TRUE(shown.empty());

    // A ToDo or Event proposed at a busy time is not checked at all.
    add(schedule(day, T(9, 0), day, T(10, 0)), {kRoom});
    EXPECT_FALSE(needs_conflict_check(make_task(TaskRecord::kKindToDo, day, day)));
    EXPECT_FALSE(needs_conflict_check(make_task(TaskRecord::kKindEvent, day, day)));
    TaskRecord s = schedule(day, T(9, 0), day, T(10, 0));
    EXPECT_TRUE(needs_conflict_check(s));
    s.flags = TaskRecord::kFlagRepeats;
    EXPECT_FALSE(needs_conflict_check(s));
    // Assigned rather than added, so the repeat flag is gone and this flag alone must switch the
    // check off.
    s.flags = TaskRecord::kFlagNoConflictCheck;
    EXPECT_FALSE(needs_conflict_check(s));
    // Detect Conflicts opens checked for a new Schedule even though it is prepared with 0x04.
    EXPECT_TRUE(detect_conflicts_initially(s, true));
    EXPECT_FALSE(detect_conflicts_initially(s, false));
}

TEST_F(ConflictTest, AnEditedScheduleDoesNotMeetItsOwnCopies) {
    CalDate day = D(10, 5, 1993);
    uint32_t serial = add(schedule(day, T(9, 0), day, T(10, 0)), {kRoom, kUser});
    // Read back so that it carries the group shared by the room's and the user's copies. The
    // longer stop still overlaps the stored 9:00 to 10:00 in both, so only the group keeps them
    // from being reported.
    TaskRecord edited = read(serial);
    edited.stop_time = T(11, 0);
    EXPECT_EQ(check(edited, {kRoom, kUser}, hooks(kConflictCancel)), 0);
    EXPECT_TRUE(shown.empty());
    // A new Schedule (group 0) at the same time does meet them.
    EXPECT_EQ(check(schedule(day, T(9, 0), day, T(10, 0)), {kRoom, kUser}, hooks(kConflictCancel)),
              1);
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(ConflictTest, AWeeklyOccurrenceIsShownWithItsDates) {
    // Stored under 3 May only. A conflict on 17 May has to be worked out from the repeat rule, and
    // the candidate shown must carry the 17th, not the stored date.
    TaskRecord weekly = schedule(D(3, 5, 1993), T(9, 0), D(3, 5, 1993), T(10, 0), "Weekly");
    weekly.flags = TaskRecord::kFlagRepeats;
    weekly.repeat_kind = 1;
    weekly.repeat_param = 2;  // Monday
    weekly.repeat_first = D(3, 5, 1993);
    weekly.repeat_last = D(31, 5, 1993);
    add(weekly, {kRoom});
    EXPECT_EQ(check(schedule(D(17, 5, 1993), T(9, 30), D(17, 5, 1993), T(9, 45)), {kRoom},
                    hooks(kConflictCancel)),
              1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].start_date, D(17, 5, 1993));
    EXPECT_EQ(shown[0].stop_date, D(17, 5, 1993));
    EXPECT_EQ(shown[0].description, "Weekly");
    // On a Tuesday, and after the rule's end, nothing.
    shown.clear();
    EXPECT_EQ(check(schedule(D(18, 5, 1993), T(9, 0), D(18, 5, 1993), T(10, 0)), {kRoom},
                    hooks(kConflictCancel)),
              0);
    // 7 June 1993 is again a Monday, so the weekday fits and only repeat_last, 31 May, rules it
    // out.
    EXPECT_EQ(check(schedule(D(7, 6, 1993), T(9, 0), D(7, 6, 1993), T(10, 0)), {kRoom},
                    hooks(kConflictCancel)),
              0);
    EXPECT_TRUE(shown.empty());
}

TEST_F(ConflictTest, AnotherUsersPrivateScheduleHidesItsDescription) {
    CalDate day = D(10, 5, 1993);
    TaskRecord secret = schedule(day, T(9, 0), day, T(10, 0), "Doctor");
    secret.flags = TaskRecord::kFlagPrivate;
    // The record is added as the other user and the context is then set back, so the check runs
    // for someone who does not own it. The conflict is still reported at its time; just the
    // description is replaced by string 616.
    ctx.user = kOther;
    add(secret, {kOther});
    ctx.user = kUser;
    check(schedule(day, T(9, 0), day, T(10, 0)), {kOther}, hooks(kConflictCancel));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].description, load_string(616));
}

TEST_F(ConflictTest, AllowGoesOnToTheNextConflictAndTheNextResource) {
    CalDate day = D(10, 5, 1993);
    add(schedule(day, T(9, 0), day, T(10, 0), "First"), {kRoom});
    add(schedule(day, T(9, 30), day, T(11, 0), "Second"), {kRoom});
    add(schedule(day, T(8, 0), day, T(12, 0), "Third"), {kUser});
    // 9:00 to 12:00 overlaps all three stored Schedules. Allow therefore has to carry the check
    // through both of the room's records and on to the user's.
    TaskRecord p = schedule(day, T(9, 0), day, T(12, 0));
    // The first Resource has no records; it must neither end the check nor show a dialog.
    std::vector<uint32_t> ids{kEmpty, kRoom, kUser};
    EXPECT_EQ(check_conflicts(db, p, ids, hooks(kConflictAllow), &stats), 0);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].description, "First");
    EXPECT_EQ(shown[1].description, "Second");
    EXPECT_EQ(shown[2].description, "Third");
    // An allowed conflict leaves its mark on the caller's record even though the result is 0.
    EXPECT_EQ(p.mark, TaskRecord::kMarkConflict);
    // One open per Resource and one more after each record that showed a dialog.
    EXPECT_EQ(stats.opens, 3 + 3);
    EXPECT_EQ(stats.dialogs, 3);
}

TEST_F(ConflictTest, CancelAndAutoScheduleEndTheCheck) {
    CalDate day = D(10, 5, 1993);
    add(schedule(day, T(9, 0), day, T(10, 0)), {kRoom});
    add(schedule(day, T(9, 0), day, T(10, 0)), {kUser});
    TaskRecord p = schedule(day, T(9, 0), day, T(10, 0));
    // Cancel at the room's conflict ends everything, so the user's equal conflict is never shown.
    EXPECT_EQ(check(p, {kRoom, kUser}, hooks(kConflictCancel)), 1);
    EXPECT_EQ(shown.size(), 1u);

    shown.clear();
    ConflictHooks h = hooks(kConflictAutoSchedule);
    std::vector<uint32_t> placed_for;
    // Stands in for the search: it writes the new times into the record and returns true. The
    // check then returns 0 and reports the move through moved.
    h.auto_schedule = [&](TaskRecord& r) {
        r.start_time = T(14, 0);
        r.stop_time = T(15, 0);
        return true;
    };
    bool moved = false;
    EXPECT_EQ(check_conflicts(db, p, {kRoom, kUser}, h, &stats, &moved), 0);
    EXPECT_TRUE(moved);
    EXPECT_EQ(p.start_time, T(14, 0));
    EXPECT_EQ(shown.size(), 1u);  // the second Resource is not asked about again

    // A search that finds no place. At 14:00 the hook is not needed, as nothing conflicts; back at
    // 9:00 the conflict returns, and a failed search ends the check with 1, just as Cancel does.
    h.auto_schedule = [](TaskRecord&) { return false; };
    EXPECT_EQ(check_conflicts(db, p, {kRoom}, h, &stats, &moved), 0);  // 14:00 is free
    p.start_time = T(9, 0);
    p.stop_time = T(10, 0);
    EXPECT_EQ(check_conflicts(db, p, {kRoom}, h, &stats, &moved), 1);
    // moved was true after the successful move above, so false here shows that the later calls
    // write it again and do not leave the old value.
    EXPECT_FALSE(moved);
}

TEST_F(ConflictTest, AReopenFailureEndsTheWholeCheckAndTheScheduleGoesInUnchecked) {
    CalDate day = D(10, 5, 1993);
    add(schedule(day, T(9, 0), day, T(10, 0), "Room"), {kRoom});
    add(schedule(day, T(9, 0), day, T(10, 0), "Later"), {kRoom});
    add(schedule(day, T(9, 0), day, T(10, 0), "User"), {kUser});
    const std::string dat = dir + "/tasks.DAT";
    ConflictHooks h = hooks(kConflictAllow);
    // Copied before h.show_conflict is replaced; otherwise the new hook would end up calling
    // itself.
    auto inner = h.show_conflict;
    h.show_conflict = [&](const ConflictView& v) {
        // The file disappears while the dialog is open, so the reopening that follows the answer
        // fails. Neither "Later" in the same Resource nor "User" in the next is shown, and the
        // result is 0 although the rest was not compared.
        std::filesystem::rename(dat, dat + ".away");  // another machine's disk went away
        return inner(v);
    };
    EXPECT_EQ(check(schedule(day, T(9, 0), day, T(10, 0)), {kRoom, kUser}, h), 0);
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_FALSE(prompts.shown().empty());
    EXPECT_EQ(prompts.last().prompt.text, load_string(2101));
    // Put back under its own name so that the next part starts from a complete store and can move
    // it away again.
    std::filesystem::rename(dat + ".away", dat);

    // The files cannot be opened at all: stored unchecked, the open failure shown.
    prompts.clear();
    shown.clear();
    std::filesystem::rename(dat, dat + ".away");
    EXPECT_EQ(check(schedule(day, T(9, 0), day, T(10, 0)), {kRoom}, hooks(kConflictCancel)), 0);
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(prompts.shown().empty());
    std::filesystem::rename(dat + ".away", dat);
}

// Deletes the very record whose conflict is on display. The check must then go on to "Second",
// without stopping at the gap or passing over a record.
TEST_F(ConflictTest, ARecordDeletedWhileTheDialogIsOpenDoesNotLoseTheScanPlace) {
    CalDate day = D(10, 5, 1993);
    uint32_t first = add(schedule(day, T(9, 0), day, T(10, 0), "First"), {kRoom});
    add(schedule(day, T(9, 0), day, T(10, 0), "Second"), {kRoom});
    ConflictHooks h = hooks(kConflictAllow);
    auto inner = h.show_conflict;
    bool deleted = false;
    h.show_conflict = [&](const ConflictView& v) {
        // Deletes once only, as the hook runs again for "Second"; the flag also proves that the
        // deletion succeeded.
        if (!deleted) deleted = delete_activity(ctx, first, false) == kDeleted;
        return inner(v);
    };
    EXPECT_EQ(check(schedule(day, T(9, 0), day, T(10, 0)), {kRoom}, h), 0);
    EXPECT_TRUE(deleted);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].description, "Second");
}

// The check reads only the Schedules whose days can meet the proposed one's, through the
// range index; after a dialog it takes them again, so one stored meanwhile is still met.
TEST_F(ConflictTest, AScheduleStoredWhileTheDialogIsOpenIsStillChecked) {
    CalDate day = D(10, 5, 1993);
    add(schedule(day, T(9, 0), day, T(10, 0), "First"), {kRoom});
    // Far from the proposed days: never read as a candidate.
    add(schedule(D(10, 5, 1990), T(9, 0), D(10, 5, 1990), T(10, 0), "Years ago"), {kRoom});
    ConflictHooks h = hooks(kConflictAllow);
    auto inner = h.show_conflict;
    bool stored = false;
    h.show_conflict = [&](const ConflictView& v) {
        if (!stored) {
            // Set before the add, so just one record is stored. Without the flag the dialog for
            // "Meanwhile" would store another overlapping Schedule, and each new one would bring a
            // further dialog.
            stored = true;
            add(schedule(day, T(9, 30), day, T(11, 0), "Meanwhile"), {kRoom});
        }
        return inner(v);
    };
    EXPECT_EQ(check(schedule(day, T(9, 0), day, T(12, 0)), {kRoom}, h), 0);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].description, "First");
    EXPECT_EQ(shown[1].description, "Meanwhile");
    // "First" and "Meanwhile" are counted once each: taking the Schedules again after a dialog
    // does not count "First" twice, and the one from 1990 is not counted.
    EXPECT_EQ(stats.candidates, 2);
}

}  // namespace
}  // namespace varnola::testing
