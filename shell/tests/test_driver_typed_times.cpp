// Times typed part by part in the Schedule dialog of the running program: the other end
// moves only once the typed time is whole (its minutes typed, or the field left), and then
// as the ordering rules say; what is stored is read back with `varnola-store dump`.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "shell/tests/driver_support.h"
#include "shell/tests/store_dump.h"
#include "store/task_record.h"

namespace varnola {
namespace {

struct Part {
    int field;  // 200 hour, 201 minute
    const char* text;
};

struct Case {
    const char* name;
    bool into_stop;  // typing into the stop time, else the start time
    std::vector<Part> parts;
    bool leave;       // the description is clicked afterwards: the whole time is left
    int start, stop;  // stored times as hour * 100 + minute
};

int stored_time(const QByteArray& task, size_t offset) {
    return uint8_t(task[int(offset) + 2]) * 100 + uint8_t(task[int(offset) + 1]);
}

TEST(DriverTypedTimes, TheOtherEndFollowsOnlyAWholeTime) {
    // A new Schedule opens from 9:00 to 10:00 on one day: an hour long.
    const Case cases[] = {
        {"a later stop", true, {{200, "11"}, {201, "30"}}, false, 900, 1130},
        // Were the hour's 8:00 taken alone, the start would move to 7:00 and stay there.
        {"a stop before the start, typed part by part",
         true,
         {{200, "08"}, {201, "30"}},
         false,
         730,
         830},
        {"a start past the stop", false, {{200, "11"}, {201, "00"}}, false, 1100, 1200},
        {"a start hour left without its minutes", false, {{200, "10"}}, true, 1000, 1100},
        {"a start moved earlier", false, {{200, "07"}, {201, "15"}}, false, 715, 1000},
        {"a stop hour equal to the start, then left", true, {{200, "09"}}, true, 800, 900},
    };
    for (const Case& c : cases) {
        QTemporaryDir home;
        const QString dir = home.path() + "/cal";
        ASSERT_TRUE(testing::make_calendar(home, dir.toStdString()));
        const QString field = QStringLiteral("2025/%1").arg(c.into_stop ? 963 : 961);
        QString script = QStringLiteral(
            "key Ctrl+S VARNOLA\nwait-open 2025\ntype 2025/965 Typed\n"
            "expect 2025/961/200 text  9\n"
            "expect 2025/963/200 text 10\n");
        for (size_t i = 0; i < c.parts.size(); ++i) {
            if (i > 0) script += "key Tab\n";
            // The part's text selected, as entering it by Tab leaves it.
            const QString part = QStringLiteral("%1/%2").arg(field).arg(c.parts[i].field);
            script += QStringLiteral("key Ctrl+A %1\ntype %1 %2\n").arg(part, c.parts[i].text);
        }
        if (c.leave) script += "click 2025/965\n";
        script += "click 2025/1\nwait-closed 2025\nquit\n";
        const testing::ScriptRun r = testing::run_script(script, home, {}, "1993-12-20T09:44:59");
        ASSERT_EQ(r.exit_code, 0) << c.name << "\n" << r.out.toStdString();
        const std::vector<QByteArray> tasks = testing::dump_records(dir, "tasks");
        ASSERT_EQ(tasks.size(), 1u) << c.name;
        EXPECT_EQ(stored_time(tasks[0], TaskRecord::kOffsetStartTime), c.start) << c.name;
        EXPECT_EQ(stored_time(tasks[0], TaskRecord::kOffsetStopTime), c.stop) << c.name;
        // One day throughout.
        EXPECT_EQ(testing::u32_at(tasks[0], TaskRecord::kOffsetStartDate),
                  testing::date_word(20, 12, 1993))
            << c.name;
        EXPECT_EQ(testing::u32_at(tasks[0], TaskRecord::kOffsetStopDate),
                  testing::date_word(20, 12, 1993))
            << c.name;
    }
}

}  // namespace
}  // namespace varnola
