// The alarm engine over a small calendar: moments, loading by occurrence, ticks that ring,
// snooze and dismissal, re-reading at ring time, the new day and the missed span.

#include <gtest/gtest.h>

#include <algorithm>

#include "dates/caldate.h"
#include "dates/clock_time.h"
#include "platform/store_files.h"
#include "sched/activity_edit.h"
#include "sched/alarm_engine.h"
#include "store/tests/activity_fixture.h"

namespace varnola::testing {
namespace {

// Must sort above kUser: copies are stored by ascending id, and some tests count on the user's
// copy having the serial just before the Room's.
constexpr uint32_t kRoom = 0x81000001;

// ClockTime lists the minute before the hour, so T(9, 45) becomes {0, 45, 9, 0}.
ClockTime T(int h, int m) { return ClockTime{0, uint8_t(m), uint8_t(h), 0}; }
// Day comes before month here, as in D(), while LocalMoment itself starts with the year. The year
// is last so that most calls can leave it out.
LocalMoment At(int day, int month, int h, int m, int s = 0, int year = 1993) {
    return LocalMoment{year, month, day, h, m, s, 0};
}

// A Schedule on `day` from `start` for an hour, ringing `lead` units (1 minutes, 2 hours,
// 3 days) before.
TaskRecord schedule(CalDate day, ClockTime start, int lead, int unit, std::string text = "Budget") {
    TaskRecord r = make_task(TaskRecord::kKindSchedule, day, day, std::move(text));
    r.start_time = start;
    r.stop_time = T(start.hour + 1, start.minute);
    // This assigns the whole flags field, so a test that wants a repeating Schedule has to add
    // kFlagRepeats afterwards.
    r.flags = TaskRecord::kFlagAlarm;
    r.set_alarm_lead(uint16_t(lead));
    r.alarm_unit = uint16_t(unit);
    r.set_tune("Bells");
    return r;
}

// An Event on `day` ringing at `at`, `days` days before.
TaskRecord event(CalDate day, ClockTime at, int days, std::string text = "Fair") {
    TaskRecord r = make_task(TaskRecord::kKindEvent, day, day, std::move(text));
    r.flags = TaskRecord::kFlagAlarm;
    r.set_alarm_time(at);
    // For an Event this field holds the number of days itself, not a unit code as for a Schedule:
    // a value of 2 on 14 May rings on 12 May, at the alarm time set above.
    r.alarm_unit = uint16_t(days);
    return r;
}

// Day and month are printed without padding, hour and minute with two digits, and a missing moment
// as "none"; the expected strings in the tests depend on this form.
std::string moment_text(const std::optional<AlarmMoment>& m) {
    if (!m) return "none";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d/%d/%d %02d:%02d", m->date.day, m->date.month, m->date.year,
                  m->time.hour, m->time.minute);
    return buf;
}

TEST(AlarmMoment, ByKindLeadAndUnit) {
    TaskRecord damaged = schedule(D(31, 4, 1993), T(10, 0), 15, 1);
    TaskRecord bad_time = schedule(D(10, 5, 1993), T(10, 0), 15, 1);
    // Changed after schedule() has run, so only the start is damaged and the stop time stays at
    // 11:00.
    bad_time.start_time.hour = 30;
    TaskRecord done = schedule(D(10, 5, 1993), T(10, 0), 15, 1);
    done.kind |= TaskRecord::kKindDone;
    TaskRecord todo = schedule(D(10, 5, 1993), T(10, 0), 15, 1);
    // Assigning replaces the Schedule kind, whereas the Done bit above is added to it; the two
    // records therefore test different reasons for having no alarm.
    todo.kind = TaskRecord::kKindToDo;
    // The leads are taken off the full date and time: two hours before 01:30 on 10 May is 23:30 on
    // 9 May. 65535 is the largest lead a 16-bit field holds, and counted in days it must reach
    // back to 1813 without wrapping.
    struct Case {
        const char* what;
        TaskRecord rec;
        std::string expected;
    } cases[] = {
        {"15 minutes", schedule(D(10, 5, 1993), T(10, 0), 15, 1), "10/5/1993 09:45"},
        {"2 hours over midnight", schedule(D(10, 5, 1993), T(1, 30), 2, 2), "9/5/1993 23:30"},
        {"1 day", schedule(D(11, 5, 1993), T(10, 0), 1, 3), "10/5/1993 10:00"},
        {"unit 0", schedule(D(10, 5, 1993), T(10, 0), 15, 0), "none"},
        {"unit 4", schedule(D(10, 5, 1993), T(10, 0), 15, 4), "none"},
        {"Event 2 days before", event(D(14, 5, 1993), T(8, 30), 2), "12/5/1993 08:30"},
        {"Event 65535 days before", event(D(14, 5, 1993), T(8, 30), 65535), "9/12/1813 08:30"},
        {"Event with a damaged time", event(D(14, 5, 1993), ClockTime{0, 70, 8, 0}, 2), "none"},
        {"31 April", damaged, "none"},
        {"hour 30", bad_time, "none"},
        {"done", done, "none"},
        {"ToDo", todo, "none"},
    };
    for (const Case& c : cases) EXPECT_EQ(moment_text(alarm_moment(c.rec)), c.expected) << c.what;
}

TEST(AlarmWords, TypeWordAndSnoozeUnits) {
    EXPECT_EQ(alarm_type_word(0x02), "Schedule");
    EXPECT_EQ(alarm_type_word(0x04), "Event");
    EXPECT_EQ(alarm_type_word(0x03), "To-Do");  // 0x01 is tested first
    // With both 0x02 and 0x04 set, 0x02 decides.
    EXPECT_EQ(alarm_type_word(0x06), "Schedule");
    // Snooze units count from 0 (minutes, hours, days), while a Schedule's alarm_unit counts from
    // 1, so the two codes can't be exchanged: 2 of unit 1 is 2 * 60 = 120 minutes here.
    EXPECT_EQ(snooze_minutes(10, 0), 10);
    EXPECT_EQ(snooze_minutes(2, 1), 120);
    EXPECT_EQ(snooze_minutes(1, 2), 1440);
    EXPECT_EQ(snooze_minutes(10, 7), 0);  // an unknown unit dismisses
    // A negative count gives 0, which end_ring takes as a dismissal, so a snooze can't move an
    // alarm backwards.
    EXPECT_EQ(snooze_minutes(-5, 0), 0);
}

class AlarmEngineTest : public CalendarFixture {
  protected:
    void SetUp() override {
        CalendarFixture::SetUp();
        // The engine is given its context but no load: each test first adds its Activities and
        // then loads at a moment of its own, since an Activity added after the load is not in the
        // table unless it is registered.
        engine.set_context(ctx);
        RegionalSettings rs;
        // 1 selects the 24-hour clock and 0 the 12-hour one.
        rs.iTime = 1;
        engine.set_regional(rs);
    }
    // Ticks every second from `from` up to `to` (same day) and collects what rang, answering
    // each ring with a dismissal unless snooze says otherwise.
    std::vector<uint32_t> due_at(const LocalMoment& now) { return engine.tick(now).due; }
    // Rings what is due now, one dialog after another, with `snooze` minutes for each.
    std::vector<uint32_t> ring_all(const LocalMoment& now, int64_t snooze = 0) {
        std::vector<uint32_t> rung;
        // The returned list is not needed here, because next_due is asked for each serial in turn.
        engine.tick(now);
        for (uint32_t s = engine.next_due(now); s != 0; s = engine.next_due(now)) {
            TaskRecord rec;
            // begin_ring reads the record again and refuses one that was moved, deleted or done.
            // Such a serial is not reported, and the loop relies on next_due not offering it a
            // second time.
            if (engine.begin_ring(s, &rec)) {
                rung.push_back(s);
                engine.end_ring(s, snooze);
            }
        }
        return rung;
    }
    AlarmEngine engine;
};

// The alarm falls at 10:00 less 15 minutes, 09:45. One second earlier nothing may be due, and the
// first tick of that minute must list it.
TEST_F(AlarmEngineTest, RingsAtItsMinuteAndSnoozeMovesItsOwnMoment) {
    const uint32_t s = add(schedule(D(10, 5, 1993), T(10, 0), 15, 1), {kUser});
    ASSERT_TRUE(engine.load(At(10, 5, 9, 44, 59)));
    EXPECT_TRUE(engine.tick(At(10, 5, 9, 44, 59)).due.empty());
    const TickResult at = engine.tick(At(10, 5, 9, 45, 0));
    ASSERT_EQ(at.due, std::vector<uint32_t>{s});
    TaskRecord rec;
    ASSERT_TRUE(engine.begin_ring(s, &rec));
    EXPECT_EQ(rec.description, "Budget");
    // While its dialog is open nothing rings again, and a later tick lists nothing.
    EXPECT_TRUE(engine.busy());
    EXPECT_TRUE(engine.tick(At(10, 5, 9, 46, 0)).due.empty());
    // Answered at 09:50: ten minutes from 09:45.
    engine.end_ring(s, snooze_minutes(10, 0));
    // Each entry reads as a done mark (0 pending, 1 done), the time it rings and the serial. The
    // snooze is added to the alarm's own moment, so the entry shows 09:55 and not 10:00.
    EXPECT_EQ(engine.entries_text(), "0 09:55 " + std::to_string(s));
    EXPECT_TRUE(ring_all(At(10, 5, 9, 50, 0)).empty());
    EXPECT_TRUE(ring_all(At(10, 5, 9, 54, 0)).empty());
    // 1440 minutes from 09:55 would be tomorrow, beyond a table that holds one day, so the entry
    // is closed instead of moved.
    EXPECT_EQ(ring_all(At(10, 5, 9, 55, 0), snooze_minutes(1, 2)), std::vector<uint32_t>{s});
    // A day's snooze leaves today: done, and it stays in the table.
    EXPECT_EQ(engine.entries_text(), "1 09:55 " + std::to_string(s));
    EXPECT_TRUE(ring_all(At(10, 5, 10, 0, 0)).empty());
}

// Three routes lead to 09:45: 10:00 less 15 minutes, 09:50 less 5, and an Event's own alarm time
// with no days before. The engine must offer them one by one, and ending one must leave the rest
// pending.
TEST_F(AlarmEngineTest, ThreeAtOneMinuteRingInTurnAndDismissingOneLeavesTheOthers) {
    const uint32_t a = add(schedule(D(10, 5, 1993), T(10, 0), 15, 1, "A"), {kUser});
    const uint32_t b = add(schedule(D(10, 5, 1993), T(9, 50), 5, 1, "B"), {kUser});
    const uint32_t c = add(event(D(10, 5, 1993), T(9, 45), 0, "C"), {kUser});
    ASSERT_TRUE(engine.load(At(10, 5, 9, 40, 0)));
    ASSERT_EQ(due_at(At(10, 5, 9, 45, 0)), (std::vector<uint32_t>{a, b, c}));
    ASSERT_TRUE(engine.begin_ring(a, nullptr));
    // A serial of 0 means that nothing may ring now; b and c are still waiting, but the dialog of
    // `a` is open.
    EXPECT_EQ(engine.next_due(At(10, 5, 9, 45, 20)), 0u);  // one dialog at a time
    engine.end_ring(a, 0);
    EXPECT_EQ(engine.next_due(At(10, 5, 9, 45, 20)), b);
    ASSERT_TRUE(engine.begin_ring(b, nullptr));
    engine.end_ring(b, 0);
    EXPECT_EQ(engine.next_due(At(10, 5, 9, 45, 30)), c);
}

TEST_F(AlarmEngineTest, ClockTextAndTicksBetweenMinutes) {
    // A lead of 0 rings at the start time itself.
    add(schedule(D(10, 5, 1993), T(9, 45), 0, 1), {kUser});
    ASSERT_TRUE(engine.load(At(10, 5, 9, 30, 0)));
    TickResult r = engine.tick(At(10, 5, 9, 45, 0));
    EXPECT_EQ(r.clock_text, " 09:45:00 ");
    EXPECT_EQ(r.due.size(), 1u);
    r = engine.tick(At(10, 5, 9, 45, 17));
    // A tick inside a minute already handled renews the clock text only, so an alarm is not listed
    // again each second.
    EXPECT_FALSE(r.new_minute);
    EXPECT_TRUE(r.due.empty());
    EXPECT_EQ(r.clock_text, " 09:45:17 ");
    RegionalSettings twelve;
    twelve.iTime = 0;
    engine.set_regional(twelve);
    // The 12-hour text drops the leading zero of the hour but keeps the blank at either end.
    EXPECT_EQ(engine.tick(At(10, 5, 9, 45, 0)).clock_text, " 9:45:00 AM ");
}

// The alarm is at 09:59 and the next tick comes at 10:00:03. Comparing for the same minute, or the
// minutes without the hour (59 against 0), would lose it, so the check has to be that the moment
// has passed.
TEST_F(AlarmEngineTest, ALateTimerStillRingsOnceInTheNextHour) {
    const uint32_t s = add(schedule(D(10, 5, 1993), T(10, 0), 1, 1), {kUser});  // 09:59
    ASSERT_TRUE(engine.load(At(10, 5, 9, 58, 0)));
    engine.tick(At(10, 5, 9, 58, 59));
    // The ticks of 09:59 never came (a busy machine); the first one after rings it, once.
    EXPECT_EQ(ring_all(At(10, 5, 10, 0, 3)), std::vector<uint32_t>{s});
    EXPECT_TRUE(ring_all(At(10, 5, 10, 1, 0)).empty());
}

// The load selects by the day an alarm falls on, not by the day of the Activity: the 14th less two
// days and the 13th less one day both ring on the 12th. The third has its alarm today at 07:45,
// already over when the table is loaded at 08:00, so it gets no entry.
TEST_F(AlarmEngineTest, LeadsPointToOtherDays) {
    const uint32_t ev = add(event(D(14, 5, 1993), T(8, 30), 2), {kUser});  // Friday
    const uint32_t sc = add(schedule(D(13, 5, 1993), T(10, 0), 1, 3), {kUser});
    add(schedule(D(12, 5, 1993), T(8, 0), 15, 1, "Today but 07:45 is gone"), {kUser});
    ASSERT_TRUE(engine.load(At(12, 5, 8, 0, 0)));  // Wednesday
    EXPECT_EQ(engine.entries_text(),
              "0 08:30 " + std::to_string(ev) + ",0 10:00 " + std::to_string(sc));
    EXPECT_EQ(ring_all(At(12, 5, 8, 29, 0)).size(), 0u);
    EXPECT_EQ(ring_all(At(12, 5, 8, 30, 0)), (std::vector<uint32_t>{ev}));
    EXPECT_EQ(ring_all(At(12, 5, 10, 0, 0)), (std::vector<uint32_t>{sc}));
}

TEST_F(AlarmEngineTest, RepeatingActivitiesRingByOccurrence) {
    TaskRecord weekly = schedule(D(26, 4, 1993), T(10, 0), 15, 1, "Weekly");  // a Monday
    weekly.flags |= TaskRecord::kFlagRepeats;
    weekly.repeat_kind = 1;   // weekly
    // Weekdays count from Sunday as 1, so 2 is Monday and, further down, 7 is Saturday.
    weekly.repeat_param = 2;  // Monday
    weekly.repeat_first = D(26, 4, 1993);
    weekly.repeat_last = D(31, 12, 1993);
    const uint32_t w = add(weekly, {kUser});
    // With a lead of one day, the ring on 10 May belongs to the occurrence of 11 May, so the load
    // has to look at occurrences after today too.
    TaskRecord daily = event(D(1, 5, 1993), T(7, 0), 1, "Daily");
    daily.flags |= TaskRecord::kFlagRepeats;
    daily.repeat_kind = 0;
    daily.repeat_param = 1;
    daily.repeat_first = D(1, 5, 1993);
    daily.repeat_last = D(31, 12, 1993);
    const uint32_t d = add(daily, {kUser});
    ASSERT_TRUE(engine.load(At(10, 5, 6, 0, 0)));  // the third Monday
    EXPECT_EQ(engine.entries_text(),
              "0 09:45 " + std::to_string(w) + ",0 07:00 " + std::to_string(d));
    EXPECT_EQ(ring_all(At(10, 5, 7, 0, 0)), std::vector<uint32_t>{d});
    EXPECT_EQ(ring_all(At(10, 5, 9, 45, 0)), std::vector<uint32_t>{w});
    // Tuesday: the weekly one has no occurrence whose alarm is today.
    ASSERT_TRUE(engine.load(At(11, 5, 6, 0, 0)));
    EXPECT_EQ(engine.entries_text(), "0 07:00 " + std::to_string(d));
}

// All five start with an alarm at 10:00 in the table, and each is then changed in the store in a
// different way. What is checked is that the stored record, not the table, decides at ring time.
TEST_F(AlarmEngineTest, ChangedDeletedAndDoneActivitiesNeverRingAtTheirOldTime) {
    const uint32_t moved = add(schedule(D(10, 5, 1993), T(10, 0), 0, 1, "Moved"), {kUser});
    const uint32_t quiet =
        add(schedule(D(10, 5, 1993), T(10, 0), 0, 1, "Moved, not told"), {kUser});
    const uint32_t gone = add(schedule(D(10, 5, 1993), T(10, 0), 0, 1, "Deleted"), {kUser});
    const uint32_t done = add(schedule(D(10, 5, 1993), T(10, 0), 0, 1, "Done"), {kUser});
    const uint32_t cleared = add(schedule(D(10, 5, 1993), T(10, 0), 0, 1, "Cleared"), {kUser});
    ASSERT_TRUE(engine.load(At(10, 5, 9, 0, 0)));
    for (uint32_t s : {moved, quiet}) {
        ActivityDraft d{read(s), {}};
        d.record.start_time = T(11, 0);
        ASSERT_TRUE(rewrite_activity(ctx, d, kRewriteKeepNote));
        // The engine is told of one move only. The other keeps its stale 10:00 entry, which must
        // be refused when its time comes.
        if (s == moved) {
            EXPECT_EQ(engine.register_alarm(d.record, At(10, 5, 9, 1)), RegisterResult::Pending);
        }
    }
    ASSERT_EQ(delete_activity(ctx, gone, false), kDeleted);
    // Neither the deletion nor the done mark is reported to the engine, so both entries are still
    // pending at 10:00 and only the second reading stops them.
    ASSERT_TRUE(mark_done(ctx, read(done), false));
    ActivityDraft c{read(cleared), {}};
    // The complement is computed as an int, so it is cast back to the width of the flags.
    c.record.flags &= uint8_t(~TaskRecord::kFlagAlarm);
    ASSERT_TRUE(rewrite_activity(ctx, c, kRewriteKeepNote));
    EXPECT_EQ(engine.register_alarm(c.record, At(10, 5, 9, 2)), RegisterResult::NoAlarm);
    EXPECT_TRUE(ring_all(At(10, 5, 10, 0, 0)).empty());
    // The unreported move does not ring at 11:00 either: its old entry was used up at 10:00 and no
    // new one was registered.
    EXPECT_EQ(ring_all(At(10, 5, 11, 0, 0)), std::vector<uint32_t>{moved});
}

TEST_F(AlarmEngineTest, RegisteringPastLaterAndOtherResourcesCopies) {
    ASSERT_TRUE(engine.load(At(10, 5, 9, 44, 30)));
    TaskRecord past = schedule(D(10, 5, 1993), T(9, 50), 10, 1);  // 09:40
    // add() works on a copy, so the serial it returns and the owner have to be put into this
    // record by hand before it can be registered.
    past.serial = add(past, {kUser});
    past.resource = kUser;
    EXPECT_EQ(engine.register_alarm(past, At(10, 5, 9, 44, 30)), RegisterResult::Past);
    // This very minute is still pending, and rings at the next tick.
    TaskRecord now = schedule(D(10, 5, 1993), T(9, 59), 15, 1);
    ActivityDraft d{now, {}};
    ASSERT_TRUE(add_activity(ctx, d, {kUser, kRoom}));  // the Room's copy is stored last
    // After the save the draft holds the copy stored last, the Room's, and an alarm is registered
    // only for the user's own copy.
    EXPECT_EQ(engine.register_alarm(d.record, At(10, 5, 9, 44, 30)), RegisterResult::NoAlarm);
    TaskRecord own = d.record;
    // The two copies got consecutive serials, the user's first, so one less gives the user's own.
    own.serial -= 1;
    own.resource = kUser;
    // 09:59 less 15 minutes is 09:44, and the time is 09:44:30. The comparison goes by the minute,
    // so this counts as pending and not as past.
    EXPECT_EQ(engine.register_alarm(own, At(10, 5, 9, 44, 30)), RegisterResult::Pending);
    EXPECT_EQ(engine.tick(At(10, 5, 9, 44, 31)).due, std::vector<uint32_t>{own.serial});
    TaskRecord later = schedule(D(11, 5, 1993), T(9, 50), 10, 1);
    later.serial = add(later, {kUser});
    later.resource = kUser;
    // The alarm falls on 11 May at 09:40. The table holds today only, so it is left for the load
    // of that day.
    EXPECT_EQ(engine.register_alarm(later, At(10, 5, 9, 44, 30)), RegisterResult::Later);
}

TEST_F(AlarmEngineTest, SavesRegisterTheUsersOwnCopyAndReplaceItsEntry) {
    ASSERT_TRUE(engine.load(At(10, 5, 9, 0, 0)));
    std::vector<std::pair<TaskRecord, bool>> calls;
    SaveHooks hooks;
    hooks.register_alarm = [&](const TaskRecord& r, bool is_new) {
        // The record is copied, because the checks below use it after the save has returned.
        calls.push_back({r, is_new});
        engine.register_alarm(r, At(10, 5, 9, 0, 0));
    };
    // The user's copy is stored before the Room's (ids ascending); the Room's is the last.
    ActivityDraft draft{schedule(D(10, 5, 1993), T(10, 0), 15, 1), {}};
    ASSERT_TRUE(store_new_activity(ctx, draft, {kUser, kRoom}, hooks));
    // Two copies were stored but the hook ran once, for the user's. Passing on the last stored
    // copy would have registered the Room's, which the engine refuses.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].second);
    EXPECT_EQ(read(calls[0].first.serial).resource, kUser);
    EXPECT_EQ(engine.entries_text(), "0 09:45 " + std::to_string(calls[0].first.serial));
    // Only a Room's: nothing of the user's to ring.
    ActivityDraft room{schedule(D(10, 5, 1993), T(11, 0), 15, 1), {}};
    ASSERT_TRUE(store_new_activity(ctx, room, {kRoom}, hooks));
    EXPECT_EQ(calls.size(), 1u);
    // A changed save with the alarm cleared drops the entry.
    ChangedActivity change{
        ActivityDraft{read(calls[0].first.serial), {}}, {kUser, kRoom}, {kUser, kRoom}, false};
    change.draft.record.flags &= uint8_t(~TaskRecord::kFlagAlarm);
    ASSERT_TRUE(store_changed_activity(ctx, change, hooks));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls[1].second);
    // Registering a record without an alarm marks its entry done but leaves it in the table, hence
    // the leading 1.
    EXPECT_EQ(engine.entries_text(), "1 09:45 " + std::to_string(calls[0].first.serial));
}

// The 00:05 alarm belongs to 11 May, so the table loaded on the 10th does not hold it. The tick
// reports the new day but does not read the store: the caller has to load again, or the alarm is
// missed.
TEST_F(AlarmEngineTest, ANewDayReloadsAndRingsItsFirstAlarms) {
    const uint32_t s = add(schedule(D(11, 5, 1993), T(0, 5), 0, 1, "Just after midnight"), {kUser});
    ASSERT_TRUE(engine.load(At(10, 5, 23, 59, 59)));
    EXPECT_FALSE(engine.tick(At(10, 5, 23, 59, 59)).day_changed);
    // A machine that slept over midnight wakes at 00:03: the date is compared, not the hour.
    const TickResult r = engine.tick(At(11, 5, 0, 3, 12));
    EXPECT_TRUE(r.day_changed);
    // The engine has taken over the new date already, before the reload.
    EXPECT_EQ(engine.today().date, D(11, 5, 1993));
    ASSERT_TRUE(engine.load(At(11, 5, 0, 3, 12)));
    EXPECT_EQ(ring_all(At(11, 5, 0, 5, 0)), std::vector<uint32_t>{s});
}

TEST_F(AlarmEngineTest, ADialogOpenOverMidnightEndsAndTheNewDayStillRings) {
    const uint32_t late = add(schedule(D(10, 5, 1993), T(23, 59), 0, 1, "Late"), {kUser});
    const uint32_t early = add(schedule(D(11, 5, 1993), T(0, 1), 0, 1, "Early"), {kUser});
    ASSERT_TRUE(engine.load(At(10, 5, 23, 58, 0)));
    engine.tick(At(10, 5, 23, 59, 0));
    ASSERT_TRUE(engine.begin_ring(late, nullptr));
    // The change of day is reported even while a dialog is open, so the caller learns of it and
    // can load once the dialog has ended.
    EXPECT_TRUE(engine.tick(At(11, 5, 0, 0, 0)).day_changed);
    EXPECT_TRUE(engine.busy());  // the reload waits
    // 23:59 plus ten minutes is 00:09 on the next day, so the entry closes just as it does with a
    // day's snooze.
    engine.end_ring(late, 10);   // a snooze into the new day leaves its day: done
    EXPECT_FALSE(engine.busy());
    ASSERT_TRUE(engine.load(At(11, 5, 0, 0, 30)));
    EXPECT_EQ(ring_all(At(11, 5, 0, 1, 0)), std::vector<uint32_t>{early});
}

TEST_F(AlarmEngineTest, SerialsAbove65535SnoozeAndDismiss) {
    // A filler record takes serial 69999, so the next Activity gets 70000.
    ASSERT_EQ(store.set_open(calendar_file_def(kTasksFile, dir)), 0);
    TaskRecord filler = make_task(TaskRecord::kKindToDo, D(1, 1, 1993), D(1, 1, 1993), "x");
    filler.serial = 69999;
    filler.resource = kUser;
    const TaskRecord::Bytes bytes = encode_task(filler);
    ASSERT_EQ(store.rec_add(kTasksFile, bytes.data()), 0);
    store.set_close(calendar_file_def(kTasksFile, dir));
    const uint32_t s = add(schedule(D(10, 5, 1993), T(10, 0), 15, 1), {kUser});
    // Guards the premise: with a serial below 65536 the checks that follow would prove nothing
    // about the upper bits.
    ASSERT_EQ(s, 70000u);
    // 70000 - 65536 = 4464: a record whose low 16 bits match must not be the one that rings.
    ASSERT_TRUE(engine.load(At(10, 5, 9, 0, 0)));
    EXPECT_EQ(ring_all(At(10, 5, 9, 45, 0), 10), std::vector<uint32_t>{s});
    // The snoozed entry must still carry all of 70000, or the second ring would look for another
    // record.
    EXPECT_EQ(engine.entries_text(), "0 09:55 70000");
    EXPECT_EQ(ring_all(At(10, 5, 9, 55, 0)), std::vector<uint32_t>{s});
    EXPECT_EQ(engine.entries_text(), "1 09:55 70000");
}

TEST_F(AlarmEngineTest, TheTableReusesDoneSlotsOnlyWhenFull) {
    std::vector<uint32_t> serials;
    for (int i = 0; i < 5; ++i)
        serials.push_back(add(schedule(D(10, 5, 1993), T(10, i), 0, 1), {kUser}));
    ASSERT_TRUE(engine.load(At(10, 5, 9, 0, 0)));
    // begin_ring does not ask whether the alarm is due, so an entry can be finished here without
    // any tick.
    ASSERT_TRUE(engine.begin_ring(serials[0], nullptr));
    engine.end_ring(serials[0], 0);  // done, still counted
    TaskRecord sixth = schedule(D(10, 5, 1993), T(11, 0), 0, 1);
    sixth.serial = add(sixth, {kUser});
    sixth.resource = kUser;
    ASSERT_EQ(engine.register_alarm(sixth, At(10, 5, 9, 1)), RegisterResult::Pending);
    // Five entries were loaded and one is done. The new alarm takes over that slot, the first, and
    // the size stays at five.
    ASSERT_EQ(engine.entries().size(), 5u);
    EXPECT_EQ(engine.entries()[0].serial, sixth.serial);
    TaskRecord seventh = schedule(D(10, 5, 1993), T(12, 0), 0, 1);
    seventh.serial = add(seventh, {kUser});
    seventh.resource = kUser;
    ASSERT_EQ(engine.register_alarm(seventh, At(10, 5, 9, 1)), RegisterResult::Pending);
    // Now no slot is done, so the table has to grow; overwriting a pending entry would lose its
    // alarm.
    EXPECT_EQ(engine.entries().size(), 6u);
}

TEST_F(AlarmEngineTest, AlarmsBetweenTwoMomentsForTheMissedList) {
    // Friday 7 May 17:00 to Monday 10 May 09:00.
    add(schedule(D(7, 5, 1993), T(17, 30), 0, 1, "Friday"), {kUser});
    add(schedule(D(7, 5, 1993), T(16, 30), 0, 1, "Before"), {kUser});
    // It starts at 09:00, exactly the end of the span, but what counts is its alarm at 08:45.
    add(schedule(D(10, 5, 1993), T(9, 0), 15, 1, "Monday"), {kUser});
    add(schedule(D(10, 5, 1993), T(9, 30), 0, 1, "Still to come"), {kUser});
    add(schedule(D(8, 5, 1993), T(12, 0), 0, 1, "Room's"), {kRoom});
    // 1 May 1993 is a Saturday, so the only occurrence inside the span is the one of 8 May.
    TaskRecord weekly = schedule(D(1, 5, 1993), T(11, 0), 0, 1, "Weekly");  // Saturdays
    weekly.flags |= TaskRecord::kFlagRepeats;
    weekly.repeat_param = 7;
    weekly.repeat_first = D(1, 5, 1993);
    weekly.repeat_last = D(31, 12, 1993);
    add(weekly, {kUser});
    TaskRecord done = schedule(D(8, 5, 1993), T(12, 0), 0, 1, "Done");
    done.kind |= TaskRecord::kKindDone;
    add(done, {kUser});
    std::vector<std::string> seen;
    const int rc =
        alarms_between(ctx, kUser, AlarmMoment{D(7, 5, 1993), T(17, 0)},
                       AlarmMoment{D(10, 5, 1993), T(9, 0)}, [&](const FoundAlarm& f) {
                           seen.push_back(f.occurrence.description + " " + moment_text(f.moment));
                       });
    // Running out of records is the normal end of the walk, so kNoRecord is the success value
    // here.
    EXPECT_EQ(rc, kNoRecord);
    // Sorted because this test is about which alarms are found, not about their order.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"Friday 7/5/1993 17:30", "Monday 10/5/1993 08:45",
                                              "Weekly 8/5/1993 11:00"}));
}

// Through the range index the alarms are taken from the Activities not over by the span's
// first day; what comes out must be what every copy of the user gives, for leads of every
// unit and length, repeating rules that began long before, and spans reaching back.
TEST_F(AlarmEngineTest, TheRangeIndexFindsWhatTheWholeSetGives) {
    const CalDate today = D(12, 5, 1993);  // a Wednesday
    auto in = [&](int days) { return date_plus_days(today, days); };
    auto repeating = [](TaskRecord r, int kind, int param, CalDate first, CalDate last) {
        r.flags |= TaskRecord::kFlagRepeats;
        r.repeat_kind = uint8_t(kind);
        r.repeat_param = uint16_t(param);
        r.repeat_first = first;
        r.repeat_last = last;
        return r;
    };
    TaskRecord done = schedule(today, T(11, 0), 10, 1, "Done");
    done.kind |= TaskRecord::kKindDone;
    TaskRecord silent = schedule(today, T(11, 0), 10, 1, "No alarm flag");
    silent.flags = 0;
    // Its alarm is yesterday at 08:30 although it lasts until tomorrow, so being under way today
    // must not bring it into today's list.
    TaskRecord two_days = schedule(in(-1), T(9, 0), 30, 1, "Began yesterday, ends tomorrow");
    two_days.stop_date = in(1);
    // The long leads are chosen to land close to today. 30000 hours are exactly 1250 days, so that
    // one rings today at 09:00. 65535 minutes are 45 days and 12 hours 15 minutes, so that one
    // rings yesterday at 11:45. The yearly Event of 12 May 1994 less 365 days is today at noon.
    const TaskRecord mine[] = {
        schedule(today, T(10, 0), 15, 1, "Today"),
        schedule(in(1), T(0, 10), 30, 1, "Tomorrow just after midnight"),
        schedule(in(-1), T(23, 50), 5, 1, "Yesterday"),
        schedule(in(400), T(9, 0), 400, 3, "400 days ahead"),
        schedule(in(1250), T(9, 0), 30000, 2, "30000 hours ahead"),
        schedule(in(45), T(0, 0), 65535, 1, "65535 minutes ahead"),
        event(in(100), T(8, 0), 100, "Event 100 days ahead"),
        event(in(30000), T(7, 0), 30000, "Event 30000 days ahead"),
        event(in(2), T(7, 30), 2, "Event the day after tomorrow"),
        repeating(schedule(D(2, 1, 1980), T(9, 0), 1, 3, "Weekly since 1980"), 1, 4, D(2, 1, 1980),
                  D(31, 12, 2000)),
        repeating(event(D(1, 3, 1993), T(6, 0), 1, "Daily until the day after tomorrow"), 0, 1,
                  D(1, 3, 1993), in(2)),
        repeating(schedule(D(20, 4, 1993), T(14, 0), 2, 2, "Monthly, second Thursday"), 2, 0x15,
                  D(1, 1, 1990), D(31, 12, 1999)),
        repeating(event(D(12, 5, 1990), T(12, 0), 365, "Yearly, a year ahead"), 3, 1,
                  D(12, 5, 1990), D(12, 5, 2010)),
        repeating(schedule(D(1, 1, 1985), T(8, 0), 10, 1, "Daily, ended last year"), 0, 1,
                  D(1, 1, 1985), D(31, 12, 1992)),
        two_days,
        done,
        silent,
    };
    for (const TaskRecord& r : mine) add(r, {kUser});
    add(schedule(today, T(10, 0), 15, 1, "The room's"), {kRoom});
    TaskRecord todo = schedule(today, T(10, 0), 15, 1, "ToDo");
    todo.kind = TaskRecord::kKindToDo;
    add(todo, {kUser});

    struct Span {
        const char* what;
        AlarmMoment from, to;
        size_t at_least;  // alarms the span holds (so that no case compares two empty lists)
    } spans[] = {
        {"today", {today, T(0, 0)}, {today, T(23, 59)}, 5},
        {"yesterday", {in(-1), T(0, 0)}, {in(-1), T(23, 59)}, 2},
        {"tomorrow", {in(1), T(0, 0)}, {in(1), T(23, 59)}, 1},
        {"a missed weekend", {in(-2), T(17, 0)}, {today, T(9, 0)}, 3},
        {"around midnight", {today, T(23, 0)}, {in(1), T(0, 5)}, 1},
        {"a week ahead", {in(1), T(0, 0)}, {in(8), T(23, 59)}, 3},
        {"from now on today", {today, T(9, 50)}, {today, T(23, 59)}, 2},
        {"nothing left after 2100", {D(1, 1, 2100), T(0, 0)}, {D(31, 12, 2100), T(23, 59)}, 0},
    };
    // Takes either search as `fn`, so both run with the same arguments and are written down in the
    // same way. The serial, the occurrence's date and the ring moment are all in the text, so a
    // right Activity with a wrong occurrence still shows as a difference.
    auto found_by = [&](auto fn, const Span& s) {
        std::vector<std::string> seen;
        const int rc = fn(ctx, kUser, s.from, s.to, [&](const FoundAlarm& f) {
            seen.push_back(std::to_string(f.occurrence.serial) + " " + f.occurrence.description +
                           " from " + moment_text(AlarmMoment{f.occurrence.start_date, T(0, 0)}) +
                           " rings " + moment_text(f.moment));
        });
        EXPECT_EQ(rc, kNoRecord) << s.what;
        return seen;
    };
    for (const Span& s : spans) {
        const auto whole =
            found_by([](auto&&... a) { return alarms_between_by_resource(a...); }, s);
        const auto ranged = found_by([](auto&&... a) { return alarms_between(a...); }, s);
        EXPECT_GE(whole.size(), s.at_least) << s.what;
        // The lists are compared unsorted, so both searches must also report the alarms in the
        // same order.
        EXPECT_EQ(ranged, whole) << s.what;
    }
    // The long leads ring today, the day their alarms fall on.
    const auto today_list = found_by([](auto&&... a) { return alarms_between(a...); }, spans[0]);
    // Equal lists could both lack an alarm, so the far ones are looked for by name. These start up
    // to 30000 days from now, which a search limited to Activities near the span would not reach.
    for (const char* far : {"400 days ahead", "30000 hours ahead", "Event 30000 days ahead",
                            "Yearly, a year ahead", "Event 100 days ahead"}) {
        EXPECT_TRUE(std::any_of(today_list.begin(), today_list.end(), [&](const std::string& l) {
            return l.find(far) != std::string::npos;
        })) << far;
    }
}

}  // namespace
}  // namespace varnola::testing
