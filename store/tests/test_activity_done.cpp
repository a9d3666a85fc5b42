// Marking done (the access check, the confirmation, Mark First / Mark All of a repeating
// Activity) and the clean-up that moves old done Activities to the done file.

#include <fstream>

#include "dates/caldate.h"
#include "store/done_record.h"
#include "store/tests/activity_fixture.h"

namespace varnola::testing {
namespace {

// Follows an Activity from open to done and on into the done file. Tests store a record, set the
// callbacks and prompt answers that stand for the user, call mark_done or clean_up_done, and judge
// by what is read back from the store. The ask_done_repeat callback answers 0 for cancel, 1 for
// Mark First and 2 for Mark All, while the plain confirmation goes through prompts. Results depend
// on the fixture's fixed clock, which stands at 3 March 1993.
constexpr uint32_t kRoom = 0x80000001;

class DoneTest : public CalendarFixture {
  protected:
    // Builds one-day occurrences, since start and stop are both the first date. The meaning of
    // param depends on kind: with kind 0 it is the number of days between occurrences, with kind 1
    // it selects the weekday.
    TaskRecord repeating(uint8_t kind, uint16_t param, CalDate first, CalDate last) {
        TaskRecord r = make_task(TaskRecord::kKindSchedule, first, first);
        r.flags = TaskRecord::kFlagRepeats;
        r.repeat_kind = kind;
        r.repeat_param = param;
        r.repeat_first = first;
        r.repeat_last = last;
        return r;
    }
    std::vector<DoneRecord> done_file() {
        std::vector<DoneRecord> out;
        FileDef def = calendar_file_def(kDoneFile, dir);
        EXPECT_EQ(store.set_open(def), 0);
        DoneRecord::Bytes buf;
        // Walks the serial index, so the result is in serial order, which lets the clean-up test
        // address entries by position. Failures use EXPECT because ASSERT cannot be used in a
        // function that returns a value.
        for (int rc = store.read_first(kDoneSerialIndex, buf.data()); rc == 0;
             rc = store.read_next(kDoneSerialIndex, buf.data())) {
            DoneRecord d;
            EXPECT_TRUE(decode_done(buf, d));
            out.push_back(d);
        }
        store.set_close(def);
        return out;
    }
};

TEST_F(DoneTest, MarkDoneAsksAndStampsTodayAndNow) {
    ctx.resource_name = [](uint32_t) { return std::string("Me"); };
    uint32_t s =
        add(make_task(TaskRecord::kKindToDo, D(2, 3, 1993), D(2, 3, 1993), "call"), {kUser});
    prompts.answer(mb::kAnswerNo);
    EXPECT_FALSE(mark_done(ctx, read(s), true));
    // The prompt shows the month first: D(2, 3, 1993), which is 2 March, appears as 3/2/1993.
    EXPECT_EQ(prompts.last().prompt.text,
              "The following To-Do will be marked as Done\n\nDescription\t: call\n\n"
              "Resource\t: Me\nStart Date\t: 3/2/1993\nStop Date\t: 3/2/1993\n\n"
              "Click on YES to mark.");
    EXPECT_FALSE(read(s).is_done());

    prompts.answer(mb::kAnswerYes);
    TaskRecord stale = read(s);
    stale.description = "edited elsewhere";  // only the stored record is marked
    EXPECT_TRUE(mark_done(ctx, stale, true));
    TaskRecord r = read(s);
    EXPECT_TRUE(r.is_done());
    // Done is an added bit; the record remains a To-Do and can still be recognised as one.
    EXPECT_EQ(r.kind, TaskRecord::kKindToDo | TaskRecord::kKindDone);
    EXPECT_EQ(r.done_date(), D(3, 3, 1993));
    EXPECT_EQ(r.done_time(), (ClockTime{15, 30, 12, 0}));
    EXPECT_EQ(r.description, "call");
}

TEST_F(DoneTest, OnlyTheAssignerOrTheResourceMayMarkEvenARepeatingOne) {
    ActivityContext stranger = ctx;
    stranger.user = 0x40000009;
    // Answers Mark All, so a refusal of the repeating Activity can only come from the access check
    // and not from a cancelled question.
    stranger.ask_done_repeat = [](const TaskRecord&) { return 2; };
    // The fixture's user adds both Activities and so becomes their assigner; the stranger is
    // neither that user nor the Room.
    uint32_t plain = add(make_task(TaskRecord::kKindToDo, D(2, 3, 1993), D(2, 3, 1993)), {kRoom});
    uint32_t rep = add(repeating(0, 7, D(3, 5, 1993), D(31, 5, 1993)), {kRoom});
    EXPECT_FALSE(mark_done(stranger, read(plain), false));
    EXPECT_FALSE(mark_done(stranger, read(rep), false));
    EXPECT_FALSE(read(plain).is_done());
    EXPECT_FALSE(read(rep).is_done());
    stranger.user = kRoom;  // the Resource itself may
    EXPECT_TRUE(mark_done(stranger, read(rep), false));
    EXPECT_TRUE(read(rep).is_done());
}

TEST_F(DoneTest, MarkFirstMovesTheRuleToItsSecondOccurrence) {
    struct Case {
        TaskRecord rule;
        CalDate second;
        const char* what;
    };
    // The first date of a rule need not be an occurrence. 5 May 1993 is a Wednesday, so the weekly
    // Monday rule first falls on 10 May and its second occurrence is 17 May. 1 May is a Saturday,
    // so the first Fridays are 7 May and then 4 June.
    const Case cases[] = {
        {repeating(0, 7, D(3, 5, 1993), D(31, 5, 1993)), D(10, 5, 1993), "every 7 days"},
        {repeating(1, 2, D(5, 5, 1993), D(31, 5, 1993)), D(17, 5, 1993), "weekly on Monday"},
        {repeating(2, 0x06, D(1, 5, 1993), D(31, 12, 1993)), D(4, 6, 1993), "first Friday"},
        {repeating(3, 1, D(5, 5, 1993), D(5, 5, 1999)), D(5, 5, 1994), "yearly"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TaskRecord r = c.rule;
        // With two-day occurrences the stop date must move along with the start: a second
        // occurrence on 17 May has to stop on 18 May.
        r.stop_date = date_plus_days(r.start_date, 1);  // two-day occurrences
        uint32_t s = add(r, {kUser}, "kept");
        TaskRecord before = read(s);
        ctx.ask_done_repeat = [](const TaskRecord&) { return 1; };
        // Views pass an occurrence: its dates are not the stored rule's.
        TaskRecord occurrence = before;
        // 20 May is not the expected second date of any case, so a result computed from the passed
        // dates instead of the stored rule would show.
        occurrence.start_date = occurrence.stop_date = D(20, 5, 1993);
        EXPECT_TRUE(mark_done(ctx, occurrence, true));
        std::string note;
        TaskRecord after = read(s, &note);
        EXPECT_FALSE(after.is_done());
        EXPECT_EQ(after.repeat_first, c.second);
        EXPECT_EQ(after.start_date, c.second);
        EXPECT_EQ(after.stop_date, date_plus_days(c.second, 1));
        // Nothing else changes.
        TaskRecord expect = before;
        // Takes over the three dates checked above, so that comparing whole records covers all the
        // other fields at once.
        expect.repeat_first = after.repeat_first;
        expect.start_date = after.start_date;
        expect.stop_date = after.stop_date;
        EXPECT_EQ(after, expect);
        EXPECT_EQ(note, "kept");
    }
    EXPECT_TRUE(prompts.shown().empty()) << "no confirmation after Mark First";
}

TEST_F(DoneTest, MarkAllCancelAndASingleOccurrence) {
    int asked = 0;
    int answer = 0;
    // Captures by reference, so changing answer later changes the reply, and asked counts how
    // often the question really came up.
    ctx.ask_done_repeat = [&](const TaskRecord&) {
        ++asked;
        return answer;
    };
    uint32_t s = add(repeating(0, 7, D(3, 5, 1993), D(31, 5, 1993)), {kUser});
    // The answer is still 0, a cancel: the call returns false and the rule keeps its first date.
    EXPECT_FALSE(mark_done(ctx, read(s), true));
    EXPECT_EQ(read(s).start_date, D(3, 5, 1993));
    answer = 2;
    EXPECT_TRUE(mark_done(ctx, read(s), true));
    EXPECT_TRUE(read(s).is_done());
    EXPECT_EQ(asked, 2);
    // Seven days after 3 May is 10 May, past the last date of 9 May, so this rule has only one
    // occurrence.
    uint32_t single = add(repeating(0, 7, D(3, 5, 1993), D(9, 5, 1993)), {kUser});
    EXPECT_TRUE(mark_done(ctx, read(single), true));
    EXPECT_TRUE(read(single).is_done());
    EXPECT_EQ(asked, 2) << "a single occurrence is marked whole without asking";
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(DoneTest, CleanUpComparesDaysAndMovesEachActivityOnce) {
    // Today is 3 March 1993.
    auto done_on = [&](CalDate when, std::string text, std::string note = {},
                       std::string slate = {}) {
        TaskRecord r = make_task(TaskRecord::kKindToDo | TaskRecord::kKindDone, D(1, 2, 1993),
                                 D(1, 2, 1993), std::move(text));
        r.object_file = std::move(slate);
        r.set_done_stamp(when, ClockTime{1, 2, 3, 0});
        // Wider than the done file keeps: only the low byte, 0x2D, is found in the moved record
        // below.
        r.mark = 0x1B2D;
        return add(r, {kUser}, std::move(note));
    };
    // With a limit of 7 days, counting back from 3 March reaches 24 February. That day itself is
    // moved, while 28 February, three days back, stays.
    uint32_t feb28 = done_on(D(28, 2, 1993), "three days ago");
    std::ofstream(dir + "/OBJ/SLATE24") << "slate";
    uint32_t feb24 = done_on(D(24, 2, 1993), "seven days ago", "its note", "SLATE24");
    // 62 days back, yet both its day and its month are higher numbers than today's, so comparing
    // the date parts without the year would wrongly keep it.
    uint32_t dec31 = done_on(D(31, 12, 1992), "last year");
    // A daily rule with 28 occurrences in February; moving one done record per occurrence would
    // spoil the count of three below.
    TaskRecord rep = repeating(0, 1, D(1, 2, 1993), D(28, 2, 1993));
    rep.kind |= TaskRecord::kKindDone;
    rep.set_done_stamp(D(1, 1, 1993), ClockTime{});
    uint32_t series = add(rep, {kUser});
    uint32_t open_one =
        add(make_task(TaskRecord::kKindToDo, D(1, 2, 1993), D(1, 2, 1993)), {kUser});
    bool reloaded = false;
    ctx.reload_views = [&] { reloaded = true; };

    ASSERT_TRUE(clean_up_done(ctx, 7));
    EXPECT_TRUE(exists(feb28));
    EXPECT_TRUE(exists(open_one));
    for (uint32_t s : {feb24, dec31, series}) EXPECT_FALSE(exists(s)) << s;
    auto moved = done_file();
    ASSERT_EQ(moved.size(), 3u) << "the repeating Activity moves once";
    // The done file numbers its records itself, from 2, in the order they were moved; these are
    // not the serials the Activities had as tasks.
    EXPECT_EQ(moved[0].serial, 2u);
    EXPECT_EQ(moved[0].description, "seven days ago");
    EXPECT_EQ(moved[0].done_date, D(24, 2, 1993));
    EXPECT_EQ(moved[0].done_time, (ClockTime{1, 2, 3, 0}));
    EXPECT_EQ(moved[0].mark, 0x2D);
    EXPECT_EQ(moved[2].serial, 4u);
    EXPECT_TRUE(note_ids().empty()) << "the moved Activity's note went with it";
    EXPECT_TRUE(std::filesystem::exists(dir + "/OBJ/SLATE24"))
        << "its slate stays while Undo can bring the Activity back";
    EXPECT_TRUE(reloaded);

    // A limit of 0 also takes the Activity done three days ago, and the done file grows from three
    // records to four instead of being replaced.
    ASSERT_TRUE(clean_up_done(ctx, 0));
    EXPECT_FALSE(exists(feb28));
    EXPECT_EQ(done_file().size(), 4u);
    EXPECT_FALSE(std::filesystem::exists(dir + "/OBJ/SLATE24"))
        << "the next clean-up replaced what Undo could restore, and the slate went";
}

}  // namespace
}  // namespace varnola::testing
