// Dates typed part by part in the Event and Schedule dialogs of the running program: the
// other date follows only once the typed one is whole, and what is stored is read back with
// `varnola-store dump`.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "shell/tests/driver_support.h"
#include "shell/tests/store_dump.h"
#include "store/task_record.h"

namespace varnola {
namespace {

struct Part {
    int field;  // 300 month, 301 day, 302 year
    const char* text;
};

struct Case {
    const char* name;
    bool into_stop;  // typing into the stop date, else the start date
    std::vector<Part> parts;
    bool leave;  // the description is clicked afterwards: the whole date is left
    uint32_t start, stop;
};

TEST(DriverTypedDates, TheOtherDateFollowsOnlyAWholeDate) {
    using testing::date_word;
    // Both dates open at the current date, 20 December 1993.
    const Case cases[] = {
        {"a later stop typed part by part",
         true,
         {{300, "01"}, {301, "05"}, {302, "94"}},
         false,
         date_word(20, 12, 1993),
         date_word(5, 1, 1994)},
        {"an earlier stop",
         true,
         {{300, "06"}, {301, "01"}, {302, "93"}},
         false,
         date_word(1, 6, 1993),
         date_word(1, 6, 1993)},
        {"a later start",
         false,
         {{300, "02"}, {301, "01"}, {302, "94"}},
         false,
         date_word(1, 2, 1994),
         date_word(1, 2, 1994)},
        {"a stop left without its year",
         true,
         {{300, "01"}, {301, "05"}},
         true,
         date_word(5, 1, 1993),
         date_word(5, 1, 1993)},
        {"a month typed alone, then left",
         true,
         {{300, "11"}},
         true,
         date_word(20, 11, 1993),
         date_word(20, 11, 1993)},
    };
    struct Dialog {
        const char* key;
        int number, description, start, stop, ok;
    };
    const Dialog dialogs[] = {{"Ctrl+E", 2030, 830, 831, 833, 837},
                              {"Ctrl+S", 2025, 965, 962, 964, 1}};
    for (const Dialog& dlg : dialogs) {
        for (const Case& c : cases) {
            QTemporaryDir home;
            const QString dir = home.path() + "/cal";
            ASSERT_TRUE(testing::make_calendar(home, dir.toStdString()));
            const QString field =
                QStringLiteral("%1/%2").arg(dlg.number).arg(c.into_stop ? dlg.stop : dlg.start);
            QString script = QStringLiteral("key %1 VARNOLA\nwait-open %2\ntype %2/%3 Typed\n")
                                 .arg(dlg.key)
                                 .arg(dlg.number)
                                 .arg(dlg.description);
            for (size_t i = 0; i < c.parts.size(); ++i) {
                if (i > 0) script += "key Tab\n";
                // The field's text selected, as entering it by Tab leaves it.
                const QString part = QStringLiteral("%1/%2").arg(field).arg(c.parts[i].field);
                script += QStringLiteral("key Ctrl+A %1\ntype %1 %2\n").arg(part, c.parts[i].text);
            }
            if (c.leave)
                script += QStringLiteral("click %1/%2\n").arg(dlg.number).arg(dlg.description);
            script +=
                QStringLiteral("click %1/%2\nwait-closed %1\nquit\n").arg(dlg.number).arg(dlg.ok);
            const testing::ScriptRun r =
                testing::run_script(script, home, {}, "1993-12-20T09:44:59");
            ASSERT_EQ(r.exit_code, 0) << dlg.key << ", " << c.name << "\n" << r.out.toStdString();
            const std::vector<QByteArray> tasks = testing::dump_records(dir, "tasks");
            ASSERT_EQ(tasks.size(), 1u) << dlg.key << ", " << c.name;
            EXPECT_EQ(testing::u32_at(tasks[0], TaskRecord::kOffsetStartDate), c.start)
                << dlg.key << ", " << c.name;
            EXPECT_EQ(testing::u32_at(tasks[0], TaskRecord::kOffsetStopDate), c.stop)
                << dlg.key << ", " << c.name;
        }
    }
}

}  // namespace
}  // namespace varnola
