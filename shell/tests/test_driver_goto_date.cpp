// Goto Date (Ctrl+G) in the running program: a date typed with a two-digit year is read as
// the Activity dialogs' date fields read it, and one that is no date, or lies outside the
// calendar, is refused with a message while the dialog stays open and the views stay put.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "shell/tests/driver_support.h"

namespace varnola {
namespace {

struct Row {
    const char* month;  // typed into each part; nullptr leaves the part as preset (today)
    const char* day;
    const char* year;
    const char* reached;  // the current date afterwards (month/day/year)
    const char* message;  // the refusal shown, when Ok cannot go there
};

TEST(DriverGotoDate, TypedDatesGoWhereTheDateFieldsReadThemOrAreRefused) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString dir = home.path() + "/cal";
    ASSERT_TRUE(testing::make_calendar(home, dir.toStdString()));
    const char* not_a_date =
        " is not a date !\\nPlease enter the month (01 to 12), the day of that month and the "
        "last two digits of the year.";
    // Today is 15 March 2026: two digits keep its century.
    const Row rows[] = {
        {"07", "04", "93", "7/4/2093", nullptr},
        {"12", "31", "05", "12/31/2005", nullptr},
        {"13", nullptr, nullptr, "12/31/2005", "13/15/26"},
        {"02", "30", nullptr, "12/31/2005", "02/30/26"},
        {nullptr, nullptr, "28", "3/15/2028", nullptr},
    };
    // In the Month view, whose grid shows the month gone to.
    QString script = "run 1507\n";
    for (const Row& row : rows) {
        script += "key Ctrl+G VARNOLA\nwait-open 2054\n";
        QString last;
        const std::pair<int, const char*> parts[] = {
            {300, row.month}, {301, row.day}, {302, row.year}};
        for (const auto& [id, text] : parts) {
            if (!text) continue;
            last = QStringLiteral("2054/1550/%1").arg(id);
            script += QStringLiteral("key Ctrl+A %1\ntype %1 %2\n").arg(last, text);
        }
        script += QStringLiteral("key Return %1\n").arg(last);
        if (row.message) {
            script += QStringLiteral(
                          "answer ok\n"
                          "expect-message %1%2\n"
                          "expect 2054 visible true\n"
                          "screenshot 2054 goto_date_refused.png\n"
                          "click 2054/2\n")
                          .arg(row.message, not_a_date);
        }
        script +=
            QStringLiteral(
                "wait-closed 2054\n"
                "expect CalendarsWnd currentDate %1\n"
                "expect CalendarsWnd selection %1-%1\n"
                "expect 230 shownMonth %2\n")
                .arg(row.reached, QString(row.reached).remove(QRegularExpression("/\\d+(?=/)")));
    }
    script += "quit\n";
    const testing::ScriptRun r = testing::run_script(script, home, {}, "2026-03-15T09:00:00");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
}

}  // namespace
}  // namespace varnola
