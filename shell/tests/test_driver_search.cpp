// Search through the running program: the empty text refused, the matches of a range across
// the year listed in order with date, time and description, Edit opening one, and the
// message when nothing matched.

#include <gtest/gtest.h>

#include "shell/tests/driver_support.h"
#include "store/activity_store.h"
#include "store/resources.h"

namespace varnola {
namespace {

using testing::make_calendar;
using testing::run_script;

TEST(DriverSearch, FindsListsInOrderAndOpensAMatch) {
    QTemporaryDir home;
    const QString dir = home.path() + "/cal";
    ASSERT_TRUE(make_calendar(home, dir.toStdString()));
    {
        RecordingPrompter boxes;
        ScopedPrompter scoped(&boxes);
        RecordStore store;
        ASSERT_EQ(store.store_init(34, 34, 4), 0);
        ActivityContext ctx;
        ctx.store = &store;
        ctx.calendar_dir = dir.toStdString();
        auto add = [&](int day, int month, int year, int hour, const char* text, const char* note) {
            TaskRecord r;
            r.kind = TaskRecord::kKindSchedule;
            r.description = text;
            r.start_date = r.stop_date = CalDate{uint8_t(day), uint8_t(month), int16_t(year)};
            r.start_time = ClockTime{0, 0, uint8_t(hour), 0};
            r.stop_time = ClockTime{0, 0, uint8_t(hour + 1), 0};
            r.repeat_kind = 1;
            ActivityDraft d{r, note};
            ASSERT_TRUE(add_activity(ctx, d, {kSetupUserId}));
        };
        add(1, 1, 1994, 9, "Lunch with Bob", "");
        add(31, 12, 1993, 16, "Plan the lunch", "");
        add(31, 12, 1993, 10, "Call", "ask about lunch");
        add(2, 1, 1994, 9, "lunch after the range", "");
    }
    const testing::ScriptRun r = run_script(
        "run 1527\n"
        "wait-open 2038\n"
        "answer ok\n"
        "click 2038/1\n"
        "expect-message Please specify the string for search.\n"
        "expect 2038 visible true\n"
        "type 2038/1080 lunch\n"
        "key Ctrl+A 2038/1089/302\n"
        "type 2038/1089/302 94\n"
        "key Ctrl+A 2038/1089/300\n"
        "type 2038/1089/300 1\n"
        "key Ctrl+A 2038/1089/301\n"
        "type 2038/1089/301 1\n"
        "click 2038/1081\n"
        "screenshot 2038 driver_2038.png\n"
        "click 2038/1\n"
        "wait-open 2047\n"
        "texts 2047/1360\n"
        "screenshot 2047 driver_2047.png\n"
        "click 2047/1361\n"
        "wait-open 2025\n"
        "expect 2025/965 text Call\n"
        "click 2025/2\n"
        "wait-closed 2025\n"
        "expect 2047 visible true\n"
        "click 2047/2\n"
        "wait-closed 2047\n"
        "run 1527\n"
        "wait-open 2038\n"
        "key Ctrl+A 2038/1080\n"
        "type 2038/1080 nowhere\n"
        "answer ok\n"
        "click 2038/1\n"
        "expect-message No Activities matched for the specified string !\n"
        "quit\n",
        home, {}, "1993-12-31T08:00:00");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    // Ignore case on, descriptions and notes: in date and time order, the note match included.
    const QString listed =
        "  1360: *  12/31/1993\\t 10:00AM\\tCall\n"
        "  1360:    12/31/1993\\t  4:00PM\\tPlan the lunch\n"
        "  1360:    01/01/1994\\t  9:00AM\\tLunch with Bob\n";
    EXPECT_TRUE(r.out.contains(listed)) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("message \"Search\": No Activities matched")) << r.out.toStdString();
}

}  // namespace
}  // namespace varnola
