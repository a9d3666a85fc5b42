// Creating a Schedule through the running program: Ctrl+S, the dialog, Ok, and the record as
// the tasks file holds it.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include "platform/tests/child_process.h"
#include "shell/tests/driver_support.h"
#include "shell/tests/store_dump.h"

namespace varnola {
namespace {

using testing::make_calendar;
using testing::run_script;

std::vector<QByteArray> dump(const QString& dir, const QString& set) {
    return testing::dump_records(dir, set);
}

uint32_t u32(const QByteArray& b, int off) { return testing::u32_at(b, off); }

TEST(DriverActivities, CtrlSStoresTheSchedule) {
    QTemporaryDir home;
    const QString dir = home.path() + "/cal";
    ASSERT_TRUE(make_calendar(home, dir.toStdString()));
    const testing::ScriptRun r = run_script(
        "key Ctrl+S\n"
        "wait-open 2025\n"
        "click 2025/1\n"
        "answer ok\n"
        "expect-message No Activity description !\\nPlease enter description.\n"
        "wait-open 2025\n"
        "key Ctrl+A 2025/963/201\n"
        "type 2025/963/201 30\n"
        "type 2025/965 Budget\n"
        "state 2025/982\n"
        "screenshot 2025 driver_schedule.png\n"
        "click 2025/1\n"
        "wait-closed 2025\n"
        "quit\n",
        home, {}, "1993-05-12T09:44:59");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    // The duration text ends in a blank, which a script line cannot hold.
    EXPECT_TRUE(r.out.contains("text=1 H  30 M \n")) << r.out.toStdString();
    const std::vector<QByteArray> tasks = dump(dir, "tasks");
    ASSERT_EQ(tasks.size(), 1u) << r.out.toStdString();
    const QByteArray& b = tasks[0];
    ASSERT_EQ(b.size(), 215);
    EXPECT_EQ(u32(b, 10), 0x40000005u);  // the user's copy
    EXPECT_EQ(u32(b, 26), 0x40000005u);  // assigned by the user
    EXPECT_EQ(uint8_t(b[34]), 0x02);
    const QByteArray text = "Budget";
    for (int i = 0; i < text.size(); ++i) {
        const uint8_t c = uint8_t(text[i]);
        EXPECT_EQ(uint8_t(b[35 + i]), uint8_t(c >> 2 | c << 6)) << i;
    }
    EXPECT_EQ(uint8_t(b[35 + text.size()]), 0);
    const uint32_t may12 = 12 | 5 << 8 | 1993 << 16;
    EXPECT_EQ(u32(b, 135), 9u << 16);             // 09:00
    EXPECT_EQ(u32(b, 139), may12);                // the current date
    EXPECT_EQ(u32(b, 143), 10u << 16 | 30 << 8);  // 10:30
    EXPECT_EQ(u32(b, 147), may12);
    EXPECT_EQ(u32(b, 207), may12);  // created on the clock's date
}

// A Schedule that clashes with one already stored meets the Conflict dialog before it is
// stored: Cancel keeps the tasks file as it was, Allow stores it.
TEST(DriverActivities, AClashingScheduleAsksBeforeItIsStored) {
    QTemporaryDir home;
    const QString dir = home.path() + "/cal";
    ASSERT_TRUE(make_calendar(home, dir.toStdString()));
    // 09:00 to 10:00 on the current date, the Schedule dialog's first offer, and Ok.
    auto nine_to_ten = [](const QString& description) {
        return QStringLiteral("key Ctrl+S\n"
                              "wait-open 2025\n"
                              "key Ctrl+A 2025/963/201\n"
                              "type 2025/963/201 00\n"
                              "key Ctrl+A 2025/963/200\n"
                              "type 2025/963/200 10\n"
                              "type 2025/965 %1\n"
                              "click 2025/1\n")
            .arg(description);
    };
    const QString first = nine_to_ten("Busy") + "wait-closed 2025\n";
    testing::ScriptRun r = run_script(first + "quit\n", home, {}, "1993-05-12T09:44:59");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    ASSERT_EQ(dump(dir, "tasks").size(), 1u) << r.out.toStdString();

    // The same hour again: the Conflict dialog; Cancel stores nothing.
    const QString again =
        nine_to_ten("Clash") + "wait-open 2028\nscreenshot 2028 driver_conflict.png\n";
    r = run_script(again + "click 2028/2\nwait-closed 2028\nquit\n", home, {},
                   "1993-05-12T09:44:59");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_EQ(dump(dir, "tasks").size(), 1u);
    r = run_script(again + "click 2028/1056\nwait-closed 2028\nwait-closed 2025\nquit\n", home,
                   {}, "1993-05-12T09:44:59");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    const std::vector<QByteArray> tasks = dump(dir, "tasks");
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(uint8_t(tasks[1][192]) | uint8_t(tasks[1][193]) << 8, 6957);
}

}  // namespace
}  // namespace varnola
