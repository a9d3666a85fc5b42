// Search: the literal matcher with and without case, and which Activities the scan lists,
// where it found the text, and in what order.

#include "sched/search.h"
#include "store/tests/activity_fixture.h"

namespace varnola::testing {
namespace {

constexpr uint32_t kRoom = 0x80000001;
constexpr uint32_t kBob = 0x40000009;

// Results are byte offsets, with -1 for no match. In "Café ÉTÉ" the é takes two bytes in UTF-8, so
// the match lies at 3 + 2 + 1 = 6, where counting letters would give 5. An empty pattern matches
// at 0, and a pattern longer than its text gives -1 without reading past the end.
TEST(SearchMatcher, LiteralAndCaseFolded) {
    struct Case {
        const char* text;
        const char* pattern;
        int exact;
        int folded;
    };
    const Case cases[] = {
        {"Lunch with Bob", "lunch", -1, 0},
        {"Lunch with Bob", "Bob", 11, 11},
        {"abc", "a.c", -1, -1},  // no pattern language
        {"a.c", "a.c", 0, 0},
        {"Café ÉTÉ", "été", -1, 6},     // beyond ASCII
        {"straße", "STRASSE", -1, -1},  // simple folding: ß stays one letter
        {"", "x", -1, -1},
        {"short", "longer than it", -1, -1},
        {"x", "", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(contains(c.text, c.pattern), c.exact) << c.text << " / " << c.pattern;
        EXPECT_EQ(contains_ignoring_case(c.text, c.pattern), c.folded)
            << c.text << " / " << c.pattern;
    }
}

class SearchTest : public CalendarFixture {
  protected:
    // The default 0x0C leaves bit 0x01 clear, so a search built without explicit options respects
    // case. The tests below set 0x01 to ignore case and drop 0x08 to leave the notes out; 0x04
    // stays set throughout.
    SearchSettings over(const char* text, CalDate from, CalDate to, uint8_t options = 0x0C) {
        SearchSettings s;
        s.text = text;
        s.from = from;
        s.to = to;
        s.options = options;
        return s;
    }
    // Reduces each match to its serial and the place it was found, keeping the order of
    // find_matches, so one comparison checks content and sorting together.
    std::vector<std::pair<uint32_t, int>> found(const SearchSettings& s) {
        std::vector<std::pair<uint32_t, int>> out;
        for (const SearchMatch& m : find_matches(ctx, s)) out.emplace_back(m.serial, m.where);
        return out;
    }
};

TEST_F(SearchTest, CaseAndWhereTheTextWasFound) {
    const uint32_t lunch =
        add(make_task(TaskRecord::kKindSchedule, D(3, 3, 1993), D(3, 3, 1993), "Lunch"), {kUser});
    const uint32_t noted =
        add(make_task(TaskRecord::kKindToDo, D(4, 3, 1993), D(4, 3, 1993), "Call"), {kUser},
            "book a table for lunch");
    const CalDate a = D(1, 3, 1993), b = D(31, 3, 1993);
    using V = std::vector<std::pair<uint32_t, int>>;
    EXPECT_EQ(found(over("lunch", a, b)), (V{{noted, kFoundInNote}}));
    EXPECT_EQ(found(over("lunch", a, b, 0x0D)), (V{{lunch, 1}, {noted, 2}}));
    EXPECT_EQ(found(over("lunch", a, b, 0x05)), (V{{lunch, 1}})) << "notes not searched";
    EXPECT_EQ(found(over("table", a, b, 0x04)), V{});
    // A description match wins over the note.
    const uint32_t both =
        add(make_task(TaskRecord::kKindEvent, D(5, 3, 1993), D(5, 3, 1993), "table talk"), {kUser},
            "table");
    EXPECT_EQ(found(over("table", a, b)), (V{{noted, 2}, {both, 1}}));
    SearchSettings todos = over("lunch", a, b, 0x0D);
    // Restricting the kinds drops the Schedule, which the same text and options listed above.
    todos.kinds = TaskRecord::kKindToDo;
    EXPECT_EQ(found(todos), (V{{noted, 2}}));
}

// The data is laid out so that a wrong sort key shows. Comparing days before years would put 1
// January 1994 ahead of 31 December 1993, comparing times first would put 09:00 ahead of 16:00,
// and storage order would also put the later date first.
TEST_F(SearchTest, SortedByStartDateAndTimeWithRepeatsByOccurrence) {
    TaskRecord late = make_task(TaskRecord::kKindSchedule, D(1, 1, 1994), D(1, 1, 1994), "plan");
    TaskRecord early =
        make_task(TaskRecord::kKindSchedule, D(31, 12, 1993), D(31, 12, 1993), "plan");
    early.start_time = ClockTime{0, 0, 16, 0};
    early.stop_time = ClockTime{0, 0, 17, 0};
    const uint32_t s_late = add(late, {kUser});  // 09:00, stored first
    const uint32_t s_early = add(early, {kUser});
    TaskRecord weekly =
        make_task(TaskRecord::kKindSchedule, D(20, 12, 1993), D(20, 12, 1993), "plan");
    weekly.flags = TaskRecord::kFlagRepeats;
    weekly.repeat_kind = 1;
    weekly.repeat_param = 2;  // Mondays
    // Both ends of the repeat are Mondays and both count: 20 December, 27 December and 3 January
    // give three occurrences, each listed under the one serial.
    weekly.repeat_first = D(20, 12, 1993);
    weekly.repeat_last = D(3, 1, 1994);
    const uint32_t s_weekly = add(weekly, {kUser});
    std::vector<std::pair<uint32_t, CalDate>> got;
    for (const SearchMatch& m : find_matches(ctx, over("plan", D(1, 12, 1993), D(31, 1, 1994))))
        got.emplace_back(m.serial, m.start_date);
    // The single Schedules fall between occurrences of the series, so occurrences must be sorted
    // one by one and not kept together as a block. The dates are those of the occurrences, not the
    // stored start date.
    const std::vector<std::pair<uint32_t, CalDate>> expect = {{s_weekly, D(20, 12, 1993)},
                                                              {s_weekly, D(27, 12, 1993)},
                                                              {s_early, D(31, 12, 1993)},
                                                              {s_late, D(1, 1, 1994)},
                                                              {s_weekly, D(3, 1, 1994)}};
    EXPECT_EQ(got, expect);
}

TEST_F(SearchTest, OwnCopiesOnceAndNobodyElsesPrivateText) {
    // The Room selected twice is still searched once.
    ctx.selected_resources = {kUser, kRoom, kBob, kRoom};
    ctx.show_assigned = true;  // the user's type filter with 0x10
    const CalDate day = D(3, 3, 1993);
    // Assigned by the user to the Room only: the Room's copy, once.
    const uint32_t room =
        add(make_task(TaskRecord::kKindSchedule, day, day, "budget room"), {kRoom});
    // Held by both: two copies, two lines.
    const uint32_t shared =
        add(make_task(TaskRecord::kKindSchedule, day, day, "budget all"), {kUser, kRoom});
    // Bob's own private one, and one Bob made private but the user assigned.
    ActivityContext bob = ctx;
    // Only the copied context acts as Bob. The record is stored through add_activity with that
    // context, while ctx goes on acting for the user in the search.
    bob.user = kBob;
    TaskRecord secret = make_task(TaskRecord::kKindSchedule, day, day, "budget secret");
    secret.flags |= TaskRecord::kFlagPrivate;
    // The search word is in the draft's second text as well as in the description, so a leak
    // through either one would add a line.
    ActivityDraft d{secret, "budget"};
    ASSERT_TRUE(add_activity(bob, d, {kBob}));
    // The private flag is copied too. What differs from the secret record is who stores it: this
    // one is added by the user, and so stays visible although only Bob holds it.
    TaskRecord mine = secret;
    mine.description = "budget mine";
    const uint32_t assigned_private = add(mine, {kBob});
    // A multiset keeps duplicates, so the Room's copy listed twice would fail the comparison; a
    // plain set would hide it. Order is not checked here.
    std::multiset<uint32_t> serials;
    for (const SearchMatch& m : find_matches(ctx, over("budget", day, day, 0x0C)))
        serials.insert(m.serial);
    // The two copies of the shared Schedule have consecutive serials, and add() is taken to return
    // the last of them, hence shared - 1 and shared.
    EXPECT_EQ(serials, (std::multiset<uint32_t>{room, shared - 1, shared, assigned_private}));
}

}  // namespace
}  // namespace varnola::testing
