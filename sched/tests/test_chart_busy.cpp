// The Chart view's busy maps: granularity, sizing and clipping, runs, and the fill from a
// small calendar.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "dates/clock_time.h"
#include "sched/chart_busy.h"
#include "store/tests/activity_fixture.h"

// Allocation failure on demand: the n-th allocation of a given size throws, as when memory
// runs out in the middle of a fill.
namespace {
std::atomic<size_t> g_fail_size{0};
std::atomic<int> g_fail_countdown{0};
void fail_allocation(size_t size, int nth) {
    g_fail_countdown = nth;
    g_fail_size = size;
}
}  // namespace

void* operator new(std::size_t n) {
    if (n != 0 && n == g_fail_size && --g_fail_countdown == 0) {
        g_fail_size = 0;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace varnola::testing {
namespace {

constexpr uint32_t kRoom = 0x81000001;

ClockTime T(int h, int m = 0) { return ClockTime{0, uint8_t(m), uint8_t(h), 0}; }
int64_t M(CalDate d, ClockTime t) { return minute_number(d.year, d, t); }

TEST(ChartGranularity, IsTheSmallestThatFitsTheMap) {
    const int64_t cases[] = {
        0, 1, 8, 32767, 32768, 32769, 65536, 65537, 100000, 525600 * 105, int64_t(525600) * 2000};
    for (int64_t m : cases) {
        const int64_t g = chart_granularity(m);
        ASSERT_GE(g, 1) << m;
        EXPECT_LE((m + g - 1) / g, kChartMapSlots) << m;
        if (g > 1) EXPECT_GT((m + g - 2) / (g - 1), kChartMapSlots) << m;  // g - 1 does not fit
        SpanBusyMap map(0, m, g);
        EXPECT_LE(int64_t(map.bytes().size()), kChartMapBytes) << m;
    }
}

TEST(SpanBusyMap, SizedFromTheSlotsAndClipsEveryMark) {
    // 20 minutes at 1: 20 slots need 3 bytes (20 / 8 would give 2).
    SpanBusyMap map(1000, 20, 1);
    EXPECT_EQ(map.slot_count(), 20);
    ASSERT_EQ(map.bytes().size(), 3u);
    map.mark_span(990, 1003);   // begins before the origin: slots 0..2
    map.mark_span(1018, 5000);  // ends far past the end: slots 18, 19 only
    map.mark_span(1010, 1010);  // no length
    map.mark_span(1011, 1009);  // stop before start
    EXPECT_EQ(map.bytes()[0], 0xE0);
    EXPECT_EQ(map.bytes()[1], 0x00);
    EXPECT_EQ(map.bytes()[2], 0x30);  // bits past slot 19 untouched
    // At granularity 7 a one-minute mark sets the slot it touches.
    SpanBusyMap coarse(0, 70, 7);
    coarse.mark_span(15, 16);
    EXPECT_TRUE(coarse.busy(2));
    EXPECT_FALSE(coarse.busy(1));
    EXPECT_FALSE(coarse.busy(3));
}

TEST(SpanBusyMap, RunsMatchABitByBitReading) {
    SpanBusyMap map(0, 100, 1);
    const std::pair<int, int> spans[] = {{0, 3}, {7, 9}, {16, 40}, {41, 42}, {60, 61}, {99, 100}};
    for (auto [a, b] : spans) map.mark_span(a, b);
    for (auto [from, to] : std::vector<std::pair<int, int>>{{0, 99}, {2, 50}, {17, 17}, {43, 59}}) {
        std::vector<std::pair<int64_t, int64_t>> slow;
        for (int i = from; i <= to; ++i) {
            if (!map.busy(i)) continue;
            if (!slow.empty() && slow.back().second == i - 1)
                slow.back().second = i;
            else
                slow.emplace_back(i, i);
        }
        EXPECT_EQ(map.runs(from, to), slow) << from << ".." << to;
    }
    // The free map is the complement of the union, nothing past the end.
    SpanBusyMap other(0, 100, 1);
    other.mark_span(50, 70);
    SpanBusyMap free(0, 100, 1);
    free.set_free_of({map, other});
    for (int i = 0; i < 100; ++i) EXPECT_EQ(free.busy(i), !map.busy(i) && !other.busy(i)) << i;
    EXPECT_EQ(free.bytes().back() & 0x0F, 0);
}

TEST(MomentOfMinute, InvertsTheMinuteNumber) {
    for (auto [d, t] : {std::pair{D(1, 1, 1900), T(0)}, std::pair{D(31, 12, 1899), T(23, 59)},
                        std::pair{D(29, 2, 1996), T(14, 30)}, std::pair{D(1, 1, 2100), T(0, 1)}}) {
        CalDate d2;
        ClockTime t2;
        ASSERT_TRUE(moment_of_minute(M(d, t), d2, t2));
        EXPECT_EQ(d2, d);
        EXPECT_EQ(t2, t);
    }
    CalDate d;
    ClockTime t;
    EXPECT_FALSE(moment_of_minute(int64_t(1) << 50, d, t));
}

class ChartFillTest : public CalendarFixture {
  protected:
    CalendarDb db{store, std::string()};
    void SetUp() override {
        CalendarFixture::SetUp();
        db.dir = dir;
    }
    TaskRecord schedule(CalDate d, ClockTime a, ClockTime b,
                        uint8_t kind = TaskRecord::kKindSchedule) {
        TaskRecord r = make_task(kind, d, d, "Busy");
        r.start_time = a;
        r.stop_time = b;
        return r;
    }
};

TEST_F(ChartFillTest, SchedulesMarkTheirRowsAndFreeTimeIsTheRest) {
    add(schedule(D(10, 5, 1993), T(10), T(11)), {kUser});
    add(schedule(D(10, 5, 1993), T(13), T(14), TaskRecord::kKindToDo), {kUser});
    add(schedule(D(10, 5, 1993), T(15), T(16), TaskRecord::kKindEvent), {kRoom});
    add(schedule(D(10, 5, 1993), T(12), T(12, 30)), {kRoom});
    TaskRecord weekly = schedule(D(3, 5, 1993), T(16), T(17));
    weekly.flags = TaskRecord::kFlagRepeats;
    weekly.repeat_kind = 1;
    weekly.repeat_param = 2;  // Mondays
    weekly.repeat_first = D(3, 5, 1993);
    weekly.repeat_last = D(31, 12, 1993);
    add(weekly, {kRoom});
    add(schedule(D(10, 5, 1993), T(15), T(14)), {kUser});  // stops before it starts

    // 09:00 to 17:00 of 10 May at 15 minutes: 32 slots from 09:00.
    const int64_t origin = M(D(10, 5, 1993), T(9));
    ChartMaps maps = fill_chart_maps(db, origin, 480, 15, {kUser, kRoom});
    ASSERT_FALSE(maps.failed);
    EXPECT_EQ(maps.opens, 1);
    ASSERT_EQ(maps.rows.size(), 2u);
    using Runs = std::vector<std::pair<int64_t, int64_t>>;
    EXPECT_EQ(maps.rows[0].runs(0, 31), (Runs{{4, 7}}));              // 10:00-11:00 only
    EXPECT_EQ(maps.rows[1].runs(0, 31), (Runs{{12, 13}, {28, 31}}));  // 12:00, the Monday 16:00
    EXPECT_EQ(maps.free.runs(0, 31), (Runs{{0, 3}, {8, 11}, {14, 27}}));

    // No Resources: Free Time everywhere, the store not even opened.
    ChartMaps none = fill_chart_maps(db, origin, 480, 15, {});
    EXPECT_EQ(none.opens, 0);
    EXPECT_EQ(none.free.runs(0, 31), (Runs{{0, 31}}));
}

TEST_F(ChartFillTest, AMapThatCannotBeMadeEndsTheRowsBeforeIt) {
    add(schedule(D(10, 5, 1993), T(10), T(11)), {kUser});
    add(schedule(D(10, 5, 1993), T(12), T(13)), {kRoom});
    using Runs = std::vector<std::pair<int64_t, int64_t>>;
    // 7992 minutes at 1: maps of 999 bytes. The Free Time map and the user's are made, the
    // room's is not.
    const int64_t origin = M(D(10, 5, 1993), T(0));
    fail_allocation(999, 3);
    const ChartMaps maps = fill_chart_maps(db, origin, 7992, 1, {kUser, kRoom, kRoom + 1});
    fail_allocation(0, 0);
    EXPECT_TRUE(maps.short_of_memory);
    EXPECT_FALSE(maps.failed);
    ASSERT_EQ(maps.rows.size(), 1u);
    EXPECT_EQ(maps.rows[0].runs(0, 7991), (Runs{{600, 659}}));
    // Free Time is the complement of the rows that were made.
    EXPECT_FALSE(maps.free.busy(630));
    EXPECT_TRUE(maps.free.busy(750));

    // Not even the Free Time map: no rows at all.
    fail_allocation(999, 1);
    const ChartMaps none = fill_chart_maps(db, origin, 7992, 1, {kUser, kRoom});
    fail_allocation(0, 0);
    EXPECT_TRUE(none.short_of_memory);
    EXPECT_TRUE(none.rows.empty());
}

TEST_F(ChartFillTest, AStoreThatCannotOpenIsAFailureNotFreeTime) {
    RecordingPrompter prompts;
    ScopedPrompter scoped{&prompts};
    CalendarDb missing{store, dir + "/nowhere"};
    ChartMaps maps = fill_chart_maps(missing, M(D(10, 5, 1993), T(9)), 480, 15, {kUser});
    EXPECT_TRUE(maps.failed);
    EXPECT_EQ(prompts.shown().size(), 1u);
}

}  // namespace
}  // namespace varnola::testing
