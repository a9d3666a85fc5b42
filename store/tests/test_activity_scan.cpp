// The date-range scan: overlap rule at the range's edges, kind mask, repeat expansion, the
// stop rule and the second pass over the Activities the user assigned.

#include <vector>

#include "store/tests/activity_fixture.h"

namespace varnola::testing {
namespace {

// Puts Activities into a fresh calendar, scans February 1993 and looks at what the callback was
// given and what the scan returned. The callback's answer steers the scan, so several tests
// collect through a helper that answers 1 throughout, while the stop test tries other answers.
// Damage is written past the usual way in: as encoded bytes through rec_add, or as a changed byte
// in tasks.DAT. ScanReport then has to account for the records that were not passed on.
constexpr uint32_t kRoom = 0x80000001;
constexpr uint32_t kBeamer = 0x80000002;

// Its scan helper keeps start dates only, so two copies of one Activity show up as the same date
// twice.
class ScanTest : public CalendarFixture {
  protected:
    // The start dates the scan passes, in callback order.
    std::vector<CalDate> scan(uint32_t resource, uint8_t mask, CalDate from, CalDate to,
                              ScanReport* report = nullptr) {
        std::vector<CalDate> seen;
        scan_activities(
            ctx, resource, mask, from, to,
            [&](const TaskRecord& r) {
                seen.push_back(r.start_date);
                return 1;
            },
            report);
        return seen;
    }
};

TEST_F(ScanTest, OverlapAtTheRangeEdges) {
    struct Case {
        CalDate start, stop;
        bool found;
        const char* what;
    };
    // An Activity is in when it starts no later than the range's last day and stops no earlier
    // than its first: 30 January to 2 February passes for February, 31 January alone stops a day
    // short.
    const Case cases[] = {
        {D(30, 1, 1993), D(2, 2, 1993), true, "begins before the range, ends inside"},
        {D(28, 2, 1993), D(28, 2, 1993), true, "starts on the range's last day"},
        {D(31, 1, 1993), D(31, 1, 1993), false, "ends the day before the range"},
        {D(1, 3, 1993), D(2, 3, 1993), false, "starts the day after"},
        {D(20, 1, 1993), D(5, 3, 1993), true, "spans the whole range"},
        {D(1, 2, 1993), D(1, 2, 1993), true, "on the range's first day"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        add(make_task(TaskRecord::kKindEvent, c.start, c.stop), {kUser});
        EXPECT_EQ(scan(kUser, 0xFF, D(1, 2, 1993), D(28, 2, 1993)).size(), c.found ? 1u : 0u);
    }
}

TEST_F(ScanTest, MaskSelectsKindsAndZeroCallsNothing) {
    add(make_task(TaskRecord::kKindToDo, D(2, 2, 1993), D(2, 2, 1993)), {kUser});
    add(make_task(TaskRecord::kKindSchedule, D(3, 2, 1993), D(3, 2, 1993)), {kUser});
    // Carries two bits, and one shared with the mask is enough: the scan for kKindDone alone finds
    // it below.
    TaskRecord done =
        make_task(TaskRecord::kKindEvent | TaskRecord::kKindDone, D(4, 2, 1993), D(4, 2, 1993));
    add(done, {kUser});
    int calls = 0;
    int rc = scan_activities(ctx, kUser, 0, D(1, 2, 1993), D(28, 2, 1993),
                             [&](const TaskRecord&) { return ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(rc, kNoRecord);
    EXPECT_EQ(scan(kUser, TaskRecord::kKindToDo, D(1, 2, 1993), D(28, 2, 1993)),
              std::vector<CalDate>{D(2, 2, 1993)});
    EXPECT_EQ(scan(kUser, TaskRecord::kKindDone, D(1, 2, 1993), D(28, 2, 1993)),
              std::vector<CalDate>{D(4, 2, 1993)});
    EXPECT_EQ(scan(kUser, 0xFF, D(1, 2, 1993), D(28, 2, 1993)).size(), 3u);
    EXPECT_TRUE(scan(kRoom, 0xFF, D(1, 2, 1993), D(28, 2, 1993)).empty());
}

TEST_F(ScanTest, RepeatingActivityIsExpandedInsideTheRangeAndKeepsItsStoredRule) {
    TaskRecord r = make_task(TaskRecord::kKindSchedule, D(25, 1, 1993), D(26, 1, 1993));
    r.flags = TaskRecord::kFlagRepeats;
    r.repeat_kind = 0;
    // Every seven days from 25 January: 25 to 26 January ends before the range, four occurrences
    // fall inside, and the next, 1 March, is past it.
    r.repeat_param = 7;
    r.repeat_first = D(25, 1, 1993);
    r.repeat_last = D(31, 12, 1993);
    uint32_t serial = add(r, {kUser});
    std::vector<TaskRecord> seen;
    scan_activities(ctx, kUser, 0xFF, D(1, 2, 1993), D(28, 2, 1993), [&](const TaskRecord& o) {
        seen.push_back(o);
        return 1;
    });
    ASSERT_EQ(seen.size(), 4u);  // 1-2, 8-9, 15-16, 22-23 February
    EXPECT_EQ(seen[0].start_date, D(1, 2, 1993));
    EXPECT_EQ(seen[0].stop_date, D(2, 2, 1993));
    EXPECT_EQ(seen[3].start_date, D(22, 2, 1993));
    // Only the dates of an occurrence are its own; serial, rule and text are those of the one
    // stored record, which the scan leaves as it was.
    for (const TaskRecord& o : seen) {
        EXPECT_EQ(o.serial, serial);
        EXPECT_EQ(o.repeat_first, D(25, 1, 1993));
        EXPECT_EQ(o.description, "Meet");
    }
    EXPECT_EQ(read(serial).start_date, D(25, 1, 1993));
}

TEST_F(ScanTest, ZeroStopsTheExpansionAndTheWholeScan) {
    TaskRecord r = make_task(TaskRecord::kKindSchedule, D(1, 2, 1993), D(1, 2, 1993));
    r.flags = TaskRecord::kFlagRepeats;
    r.repeat_kind = 0;
    r.repeat_param = 1;
    r.repeat_first = D(1, 2, 1993);
    r.repeat_last = D(31, 12, 1993);
    add(r, {kUser});
    add(make_task(TaskRecord::kKindToDo, D(5, 2, 1993), D(5, 2, 1993)), {kUser});
    // The daily rule gives 28 occurrences and the to-do one more, hence 29 calls for the answer 1.
    // With 100 the rule ends after its first occurrence and the to-do still follows, which makes
    // 2.
    struct Case {
        int answer;
        int calls;
    };
    // 0 ends everything after one call; 100 ends only the repeating Activity's expansion.
    for (Case c : {Case{0, 1}, Case{100, 2}, Case{1, 29}}) {
        int calls = 0;
        int rc = scan_activities(ctx, kUser, 0xFF, D(1, 2, 1993), D(28, 2, 1993),
                                 [&](const TaskRecord&) {
                                     ++calls;
                                     return c.answer;
                                 });
        EXPECT_EQ(calls, c.calls) << "answer " << c.answer;
        EXPECT_EQ(rc, c.answer == 0 ? 0 : kNoRecord);
    }
}

TEST_F(ScanTest, SecondPassTakesAssignedActivitiesOfSelectedResources) {
    add(make_task(TaskRecord::kKindSchedule, D(2, 2, 1993), D(2, 2, 1993), "own"),
        {kUser, kRoom, kBeamer});
    add(make_task(TaskRecord::kKindSchedule, D(3, 2, 1993), D(3, 2, 1993), "room"), {kRoom});
    ActivityContext other = ctx;
    other.user = kBeamer;  // assigned by someone else: never in the user's second pass
    ActivityDraft foreign{make_task(TaskRecord::kKindSchedule, D(4, 2, 1993), D(4, 2, 1993)), {}};
    ASSERT_TRUE(add_activity(other, foreign, {kRoom}));

    ctx.selected_resources = {kRoom};
    EXPECT_EQ(scan(kUser, 0xFF, D(1, 2, 1993), D(28, 2, 1993)).size(), 1u);
    ctx.show_assigned = true;
    // The user's own copy of 2 February, then the Room's copies of 2 and 3 February. The Beamer's
    // copy is left out because it is not selected, the one of 4 February because kBeamer assigned
    // it.
    EXPECT_EQ(scan(kUser, 0xFF, D(1, 2, 1993), D(28, 2, 1993)),
              (std::vector<CalDate>{D(2, 2, 1993), D(2, 2, 1993), D(3, 2, 1993)}));
    EXPECT_EQ(scan(kUser, TaskRecord::kKindToDo, D(1, 2, 1993), D(28, 2, 1993)).size(), 0u);
    // A Resource's own scan has no second pass.
    EXPECT_EQ(scan(kRoom, 0xFF, D(1, 2, 1993), D(28, 2, 1993)).size(), 3u);
}

TEST_F(ScanTest, DamagedRecordsAreSkippedAndCounted) {
    add(make_task(TaskRecord::kKindToDo, D(2, 2, 1993), D(2, 2, 1993)), {kUser});
    TaskRecord bad = make_task(TaskRecord::kKindToDo, D(3, 2, 1993), D(3, 2, 1993));
    bad.serial = 50;
    bad.resource = kUser;
    bad.group = 50;
    TaskRecord::Bytes bytes = encode_task(bad);
    bytes[TaskRecord::kOffsetKind] = 0x03;  // two kinds at once
    TaskRecord unterminated = bad;
    unterminated.serial = unterminated.group = 51;
    TaskRecord::Bytes raw = encode_task(unterminated);
    for (size_t i = 0; i < TaskRecord::kDescriptionSize; ++i)
        raw[TaskRecord::kOffsetDescription + i] = 0x55;
    FileDef tasks = calendar_file_def(kTasksFile, dir);
    ASSERT_EQ(store.set_open(tasks), 0);
    ASSERT_EQ(store.rec_add(kTasksFile, bytes.data()), 0);
    ASSERT_EQ(store.rec_add(kTasksFile, raw.data()), 0);
    ASSERT_EQ(store.set_close(tasks), 0);

    ScanReport report;
    std::vector<std::string> texts;
    scan_activities(
        ctx, kUser, 0xFF, D(1, 2, 1993), D(28, 2, 1993),
        [&](const TaskRecord& r) {
            texts.push_back(r.description);
            return 1;
        },
        &report);
    // Only the record with two kinds counts as damaged. The one without a terminator is passed,
    // its text cut to 99 characters, so two texts arrive.
    EXPECT_EQ(report.damaged, 1);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Meet");
    EXPECT_EQ(texts[1].size(), 99u);  // read within its field
}

TEST_F(ScanTest, UnreadableRecordIsSkippedAndTheScanGoesOn) {
    // Enough records that they fill several data pages.
    for (int i = 0; i < 120; ++i)
        add(make_task(TaskRecord::kKindToDo, D(2, 2, 1993), D(2, 2, 1993)), {kUser});
    std::string path = dir + "/tasks.DAT";
    std::string bytes;
    {
        FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, 4096 + 700, SEEK_SET);
        int c = std::fgetc(f);
        // fgetc has moved on by one, so the position is set again; C also wants such a call
        // between reading and writing the same stream.
        std::fseek(f, 4096 + 700, SEEK_SET);
        std::fputc(c ^ 0x01, f);
        std::fclose(f);
    }
    ScanReport report;
    int calls = 0;
    // The running count is never 0 as an answer, so it cannot stop the scan; a 100 would end an
    // expansion only, and these Activities do not repeat.
    int rc = scan_activities(
        ctx, kUser, 0xFF, D(1, 2, 1993), D(28, 2, 1993), [&](const TaskRecord&) { return ++calls; },
        &report);
    EXPECT_EQ(rc, kNoRecord);
    EXPECT_TRUE(prompts.shown().empty()) << prompts.last().prompt.text;
    EXPECT_GT(report.damaged, 0);
    // How many records the changed byte takes with it is left open; what matters is that the
    // passed and the counted ones together make up the 120 added.
    EXPECT_EQ(calls + report.damaged, 120);
}

}  // namespace
}  // namespace varnola::testing
