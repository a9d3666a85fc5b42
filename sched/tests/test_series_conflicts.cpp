// The clashes of a repeating Schedule over its dates, from a small calendar.

#include <gtest/gtest.h>

#include "dates/caldate.h"
#include "sched/activity_edit.h"
#include "sched/series_conflicts.h"
#include "store/tests/activity_fixture.h"
#include "store/visible_description.h"

namespace varnola::testing {
namespace {

constexpr uint32_t kRoom = 0x81000001;
constexpr uint32_t kOther = 0x40000007;

// ClockTime takes the minute before the hour. The casts are needed because brace initialization
// refuses to narrow an int.
ClockTime T(int h, int m = 0) { return ClockTime{0, uint8_t(m), uint8_t(h), 0}; }

class SeriesTest : public CalendarFixture {
  protected:
    // Members are built before SetUp() runs, so the directory is left open here and assigned once
    // the base class has finished its own SetUp().
    CalendarDb db{store, std::string()};
    void SetUp() override {
        CalendarFixture::SetUp();
        db.dir = dir;
    }
    // A one-day Schedule: the date serves as both start and end, and only the times differ from
    // what make_task gives.
    static TaskRecord at(CalDate d, ClockTime a, ClockTime b, const char* text = "Busy") {
        TaskRecord r = make_task(TaskRecord::kKindSchedule, d, d, text);
        r.start_time = a;
        r.stop_time = b;
        return r;
    }
    // Mondays 10:00-11:00 from 3 May 1993 for eight weeks.
    static TaskRecord weekly() {
        TaskRecord r = at(D(3, 5, 1993), T(10), T(11), "Team");
        r.flags = TaskRecord::kFlagRepeats;
        r.repeat_kind = 1;
        r.repeat_param = 2;
        r.repeat_first = D(3, 5, 1993);
        // 21 June is itself a Monday and is included: 3, 10, 17, 24 and 31 May, then 7, 14 and 21
        // June, are the eight occurrences the tests count on.
        r.repeat_last = D(21, 6, 1993);
        return r;
    }
};

// Each Activity tries one rule against the 10:00-11:00 series. Two Schedules of the Room overlap,
// as does a private one of kOther, which makes three clashing dates. An end equal to the other's
// start is no overlap, so the ones at 11:00-12:00 and 09:00-10:00 stay out.
TEST_F(SeriesTest, ListsTheClashingDatesByTheFourClauses) {
    add(at(D(10, 5, 1993), T(10, 30), T(12)), {kRoom});  // starts inside
    add(at(D(24, 5, 1993), T(9), T(10, 15)), {kRoom});   // ends inside
    add(at(D(31, 5, 1993), T(11), T(12)), {kRoom});      // only touches: no clash
    add(at(D(7, 6, 1993), T(9), T(10)), {kRoom});        // only touches before
    add(at(D(11, 5, 1993), T(10), T(11)), {kRoom});      // a Tuesday
    TaskRecord todo = at(D(14, 6, 1993), T(10), T(11));
    todo.kind = TaskRecord::kKindToDo;
    add(todo, {kRoom});  // ToDos block nothing
    TaskRecord secret = at(D(17, 5, 1993), T(10), T(11), "Doctor");
    secret.flags |= TaskRecord::kFlagPrivate;
    ctx.user = kOther;  // another user's own private Schedule, at the same times
    add(secret, {kOther});
    // The user is set back before the series is stored, so that the report made for kUser meets a
    // private Schedule belonging to somebody else.
    ctx.user = kUser;
    const uint32_t serial = add(weekly(), {kUser, kRoom, kOther});
    // The record is read back because the check needs the group it was stored under. The series
    // itself now occupies all three calendars on all eight dates; without the group to tell its
    // own copies apart, every date would clash.
    const TaskRecord stored = read(serial);

    // Today is put before the first date, so no occurrence is cut off and all eight are examined.
    const SeriesReport r =
        series_conflicts(db, stored, {kUser, kRoom, kOther}, D(1, 1, 1993), kUser);
    ASSERT_FALSE(r.failed);
    EXPECT_EQ(r.occurrences, 8);
    EXPECT_EQ(r.clashing, 3);
    EXPECT_EQ(r.opens, 1);
    ASSERT_EQ(r.clashes.size(), 3u);
    EXPECT_EQ(r.clashes[0].date, D(10, 5, 1993));
    EXPECT_EQ(r.clashes[0].resource, kRoom);
    EXPECT_EQ(r.clashes[0].other.start_time, T(10, 30));
    EXPECT_EQ(r.clashes[1].date, D(17, 5, 1993));
    EXPECT_EQ(r.clashes[1].resource, kOther);
    // A private Schedule still blocks its time and is reported with date and resource, but its
    // description is replaced for kUser.
    EXPECT_EQ(r.clashes[1].other.description, kPrivateHiddenText);  // string 616
    EXPECT_EQ(r.clashes[2].date, D(24, 5, 1993));
    // Its own copies never clash with it.
    for (const SeriesClash& c : r.clashes) EXPECT_NE(c.other.group, stored.group);
}

// The range begins at the later of the first date and today, and ends at the last date or ten
// years after the beginning, whichever is earlier. The ten years run from the start of the range:
// 3 May 1993 gives 3 May 2003, though today is 1 January 1993.
TEST_F(SeriesTest, TheRangeStartsTodayAndStopsTenYearsOn) {
    const struct {
        const char* what;
        CalDate first, last, today, from, to;
        bool any;
    } cases[] = {
        {"from the first date", D(3, 5, 1993), D(21, 6, 1993), D(1, 1, 1993), D(3, 5, 1993),
         D(21, 6, 1993), true},
        {"from today", D(3, 5, 1993), D(21, 6, 1993), D(1, 6, 1993), D(1, 6, 1993), D(21, 6, 1993),
         true},
        {"ten years at most", D(3, 5, 1993), D(31, 12, 2099), D(1, 1, 1993), D(3, 5, 1993),
         D(3, 5, 2003), true},
        {"all in the past", D(3, 5, 1993), D(21, 6, 1993), D(1, 7, 1993), {}, {}, false},
        {"invalid last date", D(3, 5, 1993), D(31, 2, 1993), D(1, 1, 1993), {}, {}, false},
    };
    for (const auto& c : cases) {
        TaskRecord r = weekly();
        r.repeat_first = c.first;
        r.repeat_last = c.last;
        CalDate from, to;
        ASSERT_EQ(series_range(r, c.today, from, to), c.any) << c.what;
        // With no range there are no dates to compare, so from and to are looked at only when
        // series_range returned true.
        if (!c.any) continue;
        EXPECT_EQ(from, c.from) << c.what;
        EXPECT_EQ(to, c.to) << c.what;
    }
    // From today on, only the later Mondays count.
    add(at(D(10, 5, 1993), T(10), T(11)), {kRoom});
    add(at(D(14, 6, 1993), T(10), T(11)), {kRoom});
    // The series is passed without having been stored. From 1 June the Mondays left are 7, 14 and
    // 21 June, so three occurrences; the clash on 10 May lies before the range and only 14 June
    // counts.
    const SeriesReport r = series_conflicts(db, weekly(), {kRoom}, D(1, 6, 1993), kUser);
    EXPECT_EQ(r.occurrences, 3);
    EXPECT_EQ(r.clashing, 1);
}

TEST_F(SeriesTest, SavingARepeatingScheduleWithDetectionOnOffersTheReport) {
    add(at(D(10, 5, 1993), T(10), T(11)), {kRoom});
    add(at(D(24, 5, 1993), T(10, 30), T(11, 30)), {kRoom});
    const struct {
        const char* what;
        uint8_t flags;
        uint8_t kind;
        int reports;
    } cases[] = {
        {"repeating, detection on", TaskRecord::kFlagRepeats, TaskRecord::kKindSchedule, 1},
        {"detection off", TaskRecord::kFlagRepeats | TaskRecord::kFlagNoConflictCheck,
         TaskRecord::kKindSchedule, 0},
        {"not repeating", 0, TaskRecord::kKindSchedule, 0},
        {"a repeating Event", TaskRecord::kFlagRepeats, TaskRecord::kKindEvent, 0},
    };
    for (const auto& c : cases) {
        int reports = 0;
        SaveHooks hooks;
        // The hook runs inside store_new_activity, once the record has its group, and gets the
        // complete list of holders. Running the report here shows that what the hook is given is
        // enough for it.
        hooks.series_stored = [&](const TaskRecord& stored, const std::vector<uint32_t>& ids) {
            ++reports;
            EXPECT_NE(stored.group, 0u);
            EXPECT_EQ(ids, (std::vector<uint32_t>{kUser, kRoom}));
            const SeriesReport r = series_conflicts(db, stored, ids, D(1, 1, 1993), kUser);
            EXPECT_EQ(r.occurrences, 8);
            EXPECT_EQ(r.clashing, 2);
        };
        ActivityDraft d{weekly(), {}};
        // The flags are replaced, not added to, so the "not repeating" case loses the repeat flag
        // while the repeat dates stay filled in. Those leftover dates alone must not trigger a
        // report.
        d.record.flags = c.flags;
        d.record.kind = c.kind;
        ASSERT_TRUE(store_new_activity(ctx, d, {kUser, kRoom}, hooks)) << c.what;
        EXPECT_EQ(reports, c.reports) << c.what;
    }
}

}  // namespace
}  // namespace varnola::testing
