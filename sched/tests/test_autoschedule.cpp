// AutoSchedule: validation, the busy map and the search over a small calendar.

#include <gtest/gtest.h>

#include "platform/string_table.h"
#include "sched/autoschedule.h"
#include "store/tests/activity_fixture.h"

namespace varnola::testing {
namespace {

// Drives the search for a free time from parameter checks through to the placed Schedule. Many
// tests go through first(), which turns the fixture's proposed Schedule and a set of parameters
// into a busy map and a search, then takes the first offer; later offers come from stepping that
// same search. Others call auto_schedule() with hooks standing in for its windows and with answers
// queued for its questions. The calendar days are real ones from May 1993, so weekday masks and
// repeat rules can be checked against them.
constexpr uint32_t kRoom = 0x81000001;

ClockTime T(int h, int m = 0) { return ClockTime{0, uint8_t(m), uint8_t(h), 0}; }

TaskRecord schedule(CalDate d1, ClockTime t1, CalDate d2, ClockTime t2) {
    TaskRecord r = make_task(TaskRecord::kKindSchedule, d1, d2, "Busy");
    r.start_time = t1;
    r.stop_time = t2;
    return r;
}

// An offer cut down to what the tables compare. The stop date is left out, so an offer that ends
// at midnight needs a separate check of stop_date.
struct Slot {
    CalDate day;
    ClockTime from, to;
};
// Lets gtest print a readable day and time when two slots differ.
std::ostream& operator<<(std::ostream& os, const Slot& s) {
    return os << int(s.day.day) << "." << int(s.day.month) << " " << int(s.from.hour) << ":"
              << int(s.from.minute) << "-" << int(s.to.hour) << ":" << int(s.to.minute);
}
bool operator==(const Slot& a, const Slot& b) {
    return a.day == b.day && a.from == b.from && a.to == b.to;
}
Slot slot_of(const SlotOffer& o) { return Slot{o.start_date, o.start_time, o.stop_time}; }

class AutoScheduleTest : public CalendarFixture {
  protected:
    void SetUp() override {
        CalendarFixture::SetUp();
        // db is constructed as a member before SetUp() runs, so it takes the directory here, once
        // the base fixture has done its own setup.
        db.dir = dir;
    }
    // 10 May 1993 (a Monday), hours 9 to 17, every day, granularity 30, one hour.
    TaskRecord proposed = schedule(D(10, 5, 1993), T(9), D(10, 5, 1993), T(10));
    // Reads proposed at the moment of the call, so a test that changes proposed first gets
    // parameters for the changed Schedule.
    AutoScheduleParams params() { return initial_params(proposed, T(9), T(17)); }

    // Builds the map from the store as it is now, so records added since an earlier call count.
    // The length is fixed at 60 minutes whatever proposed holds. The search is made from *map and
    // both stay in the fixture, which lets a test go on stepping the search or look into the map
    // afterwards.
    std::optional<SlotOffer> first(const AutoScheduleParams& p) {
        map = build_busy_map(db, p, {kRoom, kUser}, proposed);
        if (!map) return std::nullopt;
        search.emplace(*map, p, 60);
        return search->next();
    }
    CalendarDb db{store, std::string()};
    std::optional<BusyMap> map;
    std::optional<SlotSearch> search;
};

// Each row changes a fresh set of valid parameters and names the string number expected, 0 meaning
// accepted. When two checks fail the later one decides: no day alone gives 527, but no day
// together with a zero amount gives 529.
TEST_F(AutoScheduleTest, ValidationShowsTheLastFailingCheck) {
    struct Case {
        const char* what;
        void (*change)(AutoScheduleParams&);
        int expected;
    } cases[] = {
        {"fine", [](AutoScheduleParams&) {}, 0},
        {"no day", [](AutoScheduleParams& p) { p.days = 0; }, 527},
        {"range before the Schedule",
         [](AutoScheduleParams& p) {
             // 1 to 8 May ends before the proposed Schedule's 10 May.
             p.from = D(1, 5, 1993);
             p.to = D(8, 5, 1993);
         },
         530},
        {"zero amount", [](AutoScheduleParams& p) { p.amount = 0; }, 529},
        {"7 minutes", [](AutoScheduleParams& p) { p.amount = 7; }, 529},
        {"2 days",
         [](AutoScheduleParams& p) {
             p.unit = kUnitDays;
             p.amount = 2;
         },
         529},
        {"no day and zero amount",
         [](AutoScheduleParams& p) {
             p.days = 0;
             p.amount = 0;
         },
         529},
        {"a day over one day",
         [](AutoScheduleParams& p) {
             // One day is a valid amount in itself, as the next-day test shows; it is refused here
             // because the range is a single day too.
             p.to = p.from;
             p.unit = kUnitDays;
             p.amount = 1;
         },
         2040},
        {"100 minutes", [](AutoScheduleParams& p) { p.amount = 100; }, 529},
        {"90 minutes", [](AutoScheduleParams& p) { p.amount = 90; }, 0},
        {"8 hours",
         [](AutoScheduleParams& p) {
             // Eight hours is exactly the length of the 9 to 17 window and still passes.
             p.unit = kUnitHours;
             p.amount = 8;
         },
         0},
    };
    for (const Case& c : cases) {
        // Taken anew for every row, so one row's change cannot leak into the next.
        AutoScheduleParams p = params();
        c.change(p);
        EXPECT_EQ(validate_autoschedule(p, proposed), c.expected) << c.what;
    }
    // A Schedule of three days does not fit a range of two.
    AutoScheduleParams p = params();
    p.to = D(11, 5, 1993);
    proposed.stop_date = D(13, 5, 1993);
    EXPECT_EQ(validate_autoschedule(p, proposed), 528);
}

// In the day mask bit 0 is Sunday, so 0x3E, bits 1 to 5, is Monday to Friday. 8 May 1993 is a
// Saturday; the search has to pass it and the Sunday before it offers Monday the 10th.
TEST_F(AutoScheduleTest, FirstOffers) {
    struct Case {
        const char* what;
        CalDate from;
        uint32_t days;
        bool busy_nine;
        Slot expected;
    } cases[] = {
        {"all free", D(10, 5, 1993), 0xFF, false, {D(10, 5, 1993), T(9), T(10)}},
        {"Monday to Friday from a Saturday",
         D(8, 5, 1993),
         0x3E,
         false,
         {D(10, 5, 1993), T(9), T(10)}},
        // From here on the Resource stays busy.
        {"09:00-10:00 busy", D(10, 5, 1993), 0xFF, true, {D(10, 5, 1993), T(10), T(11)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the room is busy, while the map covers the room and the user: one busy Resource is
        // enough to rule a slot out. The new offer starts at 10:00, just as the busy time stops,
        // so touching is allowed.
        if (c.busy_nine) add(schedule(D(10, 5, 1993), T(9), D(10, 5, 1993), T(10)), {kRoom});
        AutoScheduleParams p = params();
        p.from = c.from;
        p.days = c.days;
        std::optional<SlotOffer> o = first(p);
        ASSERT_TRUE(o);
        EXPECT_EQ(slot_of(*o), c.expected);
    }
}

TEST_F(AutoScheduleTest, LaterTodayReachesTheLastHourAndThenTheNextDay) {
    std::optional<SlotOffer> o = first(params());
    std::vector<Slot> seen;
    // later_today() moves the search on by one granule of 30 minutes, not by the length of the
    // offer, so successive offers overlap. The loop stops on the first offer of another day and
    // leaves it in o for the checks below.
    for (; o && o->start_date == D(10, 5, 1993); o = search->next()) {
        seen.push_back(slot_of(*o));
        search->later_today();
    }
    ASSERT_EQ(seen.size(), 15u);  // 09:00, 09:30, ... 16:00
    EXPECT_EQ(seen[1], (Slot{D(10, 5, 1993), T(9, 30), T(10, 30)}));
    EXPECT_EQ(seen.back(), (Slot{D(10, 5, 1993), T(16), T(17)}));
    ASSERT_TRUE(o);
    EXPECT_EQ(slot_of(*o), (Slot{D(11, 5, 1993), T(9), T(10)}));
}

// In the 2 hours row slots are counted from midnight, so the one from 8 to 10 begins before the
// permitted 9:00 and the first usable one starts at 10:00. The offer still stops at 11:00, because
// its end comes from the 60 minutes and not from the slot size.
TEST_F(AutoScheduleTest, NextDayStartsAtTheNextDaysFirstSlot) {
    struct Case {
        const char* what;
        uint16_t unit, amount;
        ClockTime hours_from, hours_to;
        Slot first, second;
    } cases[] = {
        {"30 minutes",
         kUnitMinutes,
         30,
         T(9),
         T(17),
         {D(10, 5, 1993), T(9), T(10)},
         {D(11, 5, 1993), T(9), T(10)}},
        // 12 slots a day: the day's first slot lies inside a byte of the map.
        {"2 hours",
         kUnitHours,
         2,
         T(9),
         T(24),
         {D(10, 5, 1993), T(10), T(11)},
         {D(11, 5, 1993), T(10), T(11)}},
        {"1 day",
         kUnitDays,
         1,
         T(0),
         T(24),
         {D(10, 5, 1993), T(0), T(1)},
         {D(11, 5, 1993), T(0), T(1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AutoScheduleParams p = params();
        p.unit = c.unit;
        p.amount = c.amount;
        p.hours_from = c.hours_from;
        p.hours_to = c.hours_to;
        ASSERT_EQ(validate_autoschedule(p, proposed), 0);
        std::optional<SlotOffer> o = first(p);
        ASSERT_TRUE(o);
        EXPECT_EQ(slot_of(*o), c.first);
        // Skips what is left of 10 May, where later slots are still free, so the second offer must
        // fall on the 11th.
        search->next_day();
        o = search->next();
        ASSERT_TRUE(o);
        EXPECT_EQ(slot_of(*o), c.second);
    }
}

TEST_F(AutoScheduleTest, DurationsAndTheSlotsTheyNeed) {
    AutoScheduleParams p = params();
    BusyMap m(p.from, 8, 30);
    m.mark_outside_hours(p);
    struct Case {
        int64_t minutes, needed;
    } cases[] = {{60, 2}, {90, 3}, {91, 4}, {0, 1}, {-30, 1}, {30, 1}};
    // The count is rounded up to whole slots: 91 / 30 gives 4, while 90 gives exactly 3. A zero or
    // negative length still takes one slot.
    for (const Case& c : cases) EXPECT_EQ(SlotSearch(m, p, c.minutes).needed(), c.needed);

    // Across midnight the duration is the whole span, never negative.
    proposed = schedule(D(10, 5, 1993), T(23), D(11, 5, 1993), T(1));
    // 23:00 to 01:00 is 120 minutes. With the hours opened to the whole day, the first free place
    // is 00:00 to 02:00 on 10 May, and accepting it must bring the stop date back from the 11th.
    p.hours_from = T(0);
    p.hours_to = T(24);
    bool placed = auto_schedule(
        db, {kRoom}, proposed, p,
        AutoScheduleHooks{[](AutoScheduleParams&) { return true; },
                          [](const SlotOffer&) { return kOfferUse; }, nullptr, nullptr});
    ASSERT_TRUE(placed);
    EXPECT_EQ(proposed.start_time, T(0));
    EXPECT_EQ(proposed.stop_time, T(2));
    EXPECT_EQ(proposed.stop_date, D(10, 5, 1993));
}

// The map has 48 half-hour slots a day, so 7 * 48 + 18 up to 7 * 48 + 34 is 9:00 to 17:00 on
// Monday 17 May. The weekly record is stored once, with a first date of 3 May, so its later
// Mondays must come from the repeat rule.
TEST_F(AutoScheduleTest, BusyTimeOfRepeatingSchedulesAndNotOfTheMovedOne) {
    TaskRecord weekly = schedule(D(10, 5, 1993), T(9), D(10, 5, 1993), T(17));
    weekly.flags = TaskRecord::kFlagRepeats;
    weekly.repeat_kind = 1;
    weekly.repeat_param = 2;  // Mondays
    weekly.repeat_first = D(3, 5, 1993);
    weekly.repeat_last = D(31, 12, 1993);
    add(weekly, {kRoom});
    AutoScheduleParams p = params();
    std::optional<SlotOffer> o = first(p);
    ASSERT_TRUE(o);
    EXPECT_EQ(slot_of(*o), (Slot{D(11, 5, 1993), T(9), T(10)}));
    // The week after is blocked too.
    for (int64_t s = 7 * 48 + 18; s < 7 * 48 + 34; ++s) EXPECT_TRUE(map->busy(s)) << s;

    // Moving a stored Schedule: its own time is free for it, in every copy of its group.
    uint32_t serial = add(schedule(D(11, 5, 1993), T(9), D(11, 5, 1993), T(10)), {kRoom, kUser});
    // Read back from the store so that proposed carries the identity of the stored record; the
    // same times built by schedule() would not, as the last part shows.
    proposed = read(serial);
    o = first(p);
    ASSERT_TRUE(o);
    EXPECT_EQ(slot_of(*o), (Slot{D(11, 5, 1993), T(9), T(10)}));
    // Anyone else's Schedule there is busy.
    proposed = schedule(D(11, 5, 1993), T(9), D(11, 5, 1993), T(10));
    o = first(p);
    ASSERT_TRUE(o);
    EXPECT_EQ(slot_of(*o), (Slot{D(11, 5, 1993), T(10), T(11)}));
}

TEST_F(AutoScheduleTest, TheEndOfTheSearchAndTheRetryQuestion) {
    int edits = 0;
    std::vector<AutoScheduleParams> ranges;
    auto edit = [&](AutoScheduleParams& p) {
        ++edits;
        ranges.push_back(p);
        return true;
    };
    // Nothing free (only Sundays, and the range holds none): 531, then 788; No ends it.
    AutoScheduleParams p = params();
    // 10 to 15 May runs from Monday to Saturday, and mask 0x01 permits Sunday alone.
    p.to = D(15, 5, 1993);
    p.days = 0x01;
    // Answers are used in the order they are queued: OK for the first message, No for the question
    // after it.
    prompts.answer(mb::kAnswerOk);
    prompts.answer(mb::kAnswerNo);
    int offers = 0;
    // A search that ends without an accepted offer must leave the caller's Schedule as it was.
    TaskRecord before = proposed;
    EXPECT_FALSE(auto_schedule(
        db, {kRoom}, proposed, p,
        {edit, [&](const SlotOffer&) { return ++offers, kOfferUse; }, nullptr, nullptr}));
    ASSERT_EQ(prompts.shown().size(), 2u);
    EXPECT_EQ(prompts.shown()[0].prompt.text, load_string(531));
    EXPECT_EQ(prompts.shown()[1].prompt.text, load_string(788));
    EXPECT_EQ(prompts.shown()[1].prompt.title, load_string(789));
    EXPECT_TRUE(prompts.shown()[1].prompt.yes_no());
    EXPECT_EQ(offers, 0);
    EXPECT_EQ(proposed, before);

    // After offers were made, only 788; Yes moves the range on by its to date.
    prompts.clear();
    prompts.answer(mb::kAnswerYes);
    prompts.answer(mb::kAnswerNo);
    // edit stores a copy of the parameters each time it is called, so ranges[1] is what the second
    // round starts from after Yes. The old to date, 10 May, becomes the new from, and the new to
    // lies seven days later.
    ranges.clear();
    p = params();
    p.to = p.from;  // one day: 15 offers, then the end
    EXPECT_FALSE(
        auto_schedule(db, {kRoom}, proposed, p,
                      {edit, [](const SlotOffer&) { return kOfferToday; }, nullptr, nullptr}));
    ASSERT_EQ(prompts.shown().size(), 2u);
    EXPECT_EQ(prompts.shown()[0].prompt.text, load_string(788));
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[1].from, D(10, 5, 1993));
    EXPECT_EQ(ranges[1].to, D(17, 5, 1993));

    // Cancel in the window ends without a question.
    prompts.clear();
    EXPECT_FALSE(
        auto_schedule(db, {kRoom}, proposed, params(),
                      {edit, [](const SlotOffer&) { return kOfferCancel; }, nullptr, nullptr}));
    EXPECT_TRUE(prompts.shown().empty());
}

// A day has 48 half-hour slots and an hour needs two, so the starts run from slot 0 to slot 46,
// which makes 47 offers. A start at 23:30 would stop at 00:30 on 11 May, outside the one-day
// range.
TEST_F(AutoScheduleTest, AnOfferThatWouldEndAfterTheRangeEndsTheSearch) {
    AutoScheduleParams p = params();
    p.to = p.from;
    p.hours_from = T(0);
    p.hours_to = T(24);
    proposed = schedule(D(10, 5, 1993), T(9), D(10, 5, 1993), T(10));
    map = build_busy_map(db, p, {kRoom}, proposed);
    ASSERT_TRUE(map);
    SlotSearch s(*map, p, 60);
    int n = 0;
    std::optional<SlotOffer> last;
    while (std::optional<SlotOffer> o = s.next()) {
        last = o;
        ++n;
        s.later_today();
    }
    EXPECT_EQ(n, 47);  // 00:00 to 23:00, the last one ending at 24:00
    ASSERT_TRUE(last);
    EXPECT_EQ(slot_of(*last), (Slot{D(10, 5, 1993), T(23), T(0)}));
    // A stop at the end of the day is given as 00:00 of the following day, not as hour 24, so the
    // date has to move with it.
    EXPECT_EQ(last->stop_date, D(11, 5, 1993));
}

}  // namespace
}  // namespace varnola::testing
