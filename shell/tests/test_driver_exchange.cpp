// Export and import through the running program: the dialogs driven as a user would, the
// file's bytes and the tasks file as `varnola-store dump` prints it.

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <map>

#include "exchange/text_fields.h"
#include "platform/store_files.h"
#include "platform/tests/child_process.h"
#include "shell/tests/driver_support.h"
#include "shell/tests/store_dump.h"
#include "store/activity_store.h"
#include "store/resources.h"

namespace varnola {
namespace {

using testing::make_calendar;
using testing::run_script;

// The records of the tasks set as `varnola-store dump` prints them, in serial order.
std::vector<QByteArray> dump_tasks(const QString& dir) { return testing::dump_records(dir, "tasks"); }

uint32_t u32(const QByteArray& b, int off) { return testing::u32_at(b, off); }

// Gives empty bytes when the file cannot be opened, so a missing export fails the comparison
// instead of stopping the test program.
QByteArray file_bytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves this helper, not the test
// that called it.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The list's text for a field comes from the program's own function, so the scripts pick lines by
// field number and need no copy of the wording.
QString entry(int field) { return QString::fromStdString(field_list_entry(field)); }

// Ann's calendar with the Resource Room1 and, for Room1, the Schedule Review on 5 January
// 1993 from 9:00 to 10:30.
struct Calendar {
    QTemporaryDir home;
    QString dir;
    uint32_t room = 0;

    // With false, the calendar has Room1 but no Activity, so each record an import test finds
    // afterwards came from the import.
    bool make(bool with_review = true) {
        dir = home.path() + "/cal";
        if (!make_calendar(home, dir.toStdString())) return false;
        RecordingPrompter boxes;
        ScopedPrompter scoped(&boxes);
        RecordStore store;
        if (store.store_init(34, 34, 4) != 0) return false;
        const CalendarDb db{store, dir.toStdString()};
        if (add_resource(db, "Room1", kSetupUserId, &room) != ResourceResult::Done) return false;
        if (!with_review) return true;
        ActivityContext ctx;
        ctx.store = &store;
        ctx.calendar_dir = dir.toStdString();
        TaskRecord r;
        r.kind = TaskRecord::kKindSchedule;
        r.description = "Review";
        r.start_date = r.stop_date = CalDate{5, 1, 1993};
        r.start_time = ClockTime{0, 0, 9, 0};
        // The second value is the minute and the third the hour: 10:30.
        r.stop_time = ClockTime{0, 30, 10, 0};
        r.repeat_kind = 1;
        // The second member is the note, left empty here.
        ActivityDraft d{r, {}};
        return add_activity(ctx, d, {room});
    }
    // The clock is handed to run_script at the start, on the day of the Review. Scripts must end
    // with a newline, because quit is appended directly.
    testing::ScriptRun run(const QString& script) {
        return run_script(script + "quit\n", home, {}, "1993-01-05T08:00:00");
    }
};

// Goes through the export dialog 2042 and the dialog 2043 opened from it, confirming the inner one
// first. The expected bytes then fix separators, order and line end at once.
TEST(DriverExchange, ExportWritesTheDocumentedLine) {
    Calendar c;
    ASSERT_TRUE(c.make());
    const QString out = c.home.path() + "/out.txt";
    // Fields 0 to 6 are selected when 2043 opens. One click raises the list to nine entries and
    // the next brings it back to seven, so the file is still written with the first set.
    const testing::ScriptRun r = c.run(
        "run 1540\n"
        "wait-open 2042\n"
        "type 1130 " +
        out +
        "\n"
        "click 1154\n"
        "click 1156\n"
        "expect 1154 checked true\n"
        "expect 1156 checked true\n"
        "screenshot 2042 export-2042.png\n"
        "click 1137\n"
        "wait-open 2043\n"
        "toggle 1148 Ann Example\n"
        "toggle 1148 Room1\n"
        "expect 1151 selected " +
        entry(0) + "," + entry(1) + "," + entry(2) + "," + entry(3) + "," + entry(4) + "," +
        entry(5) + "," + entry(6) +
        "\n"
        "click 1159\n"
        "expect 1151 count 9\n"
        "click 1158\n"
        "expect 1151 count 7\n"
        "screenshot 2043 export-2043.png\n"
        "click 1\n"
        "wait-closed 2043\n"
        "click 1\n"
        "wait-closed 2042\n");
    EXPECT_EQ(r.exit_code, 0) << r.out.toStdString();
    // Dates are written month, day, year and times hour, minute: 01,05,1993,09,00 is 5 January
    // 1993 at 9:00. The line ends in CR LF.
    EXPECT_EQ(file_bytes(out),
              QByteArray("Schedule,Review,Room1, ,01,05,1993,09,00,01,05,1993,10,30\r\n"));

    // Again over the file: the question, and No keeps the dialog open and the file.
    write_file(out, "keep\r\n");
    // The file now holds text that no export would produce, so any overwrite would show. After No
    // the dialog is still open and has to be left through its Cancel button, control 2.
    const testing::ScriptRun again = c.run(
        "run 1540\n"
        "wait-open 2042\n"
        "type 1130 " +
        out +
        "\n"
        "answer no\n"
        "click 1\n"
        "expect-message File " +
        out +
        " already exists !\\nDo you want to overwrite ?\n"
        "expect 2042 visible true\n"
        "click 2\n");
    EXPECT_EQ(again.exit_code, 0) << again.out.toStdString();
    EXPECT_EQ(file_bytes(out), QByteArray("keep\r\n"));
}

TEST(DriverExchange, ImportStoresTheLineForTheResourceNamed) {
    Calendar c;
    ASSERT_TRUE(c.make(false));
    const QString in = c.home.path() + "/in.txt";
    // The first line is the one the export test expects, so both directions are held to the same
    // format. The second differs from it in the type alone, so the error can have no other cause.
    write_file(in,
               "Schedule,Review,Room1, ,01,05,1993,09,00,01,05,1993,10,30\r\n"
               "Bogus,Review,Room1, ,01,05,1993,09,00,01,05,1993,10,30\r\n");
    // Picks the same seven fields, in the same order, as the export used; the order tells the
    // import which column is which.
    QString toggles;
    for (int f = 0; f < 7; ++f) toggles += "toggle 1174 " + entry(f) + "\n";
    // The import stops at the bad line and shows its error form, which the script waits for
    // through control 1190 before it reads the texts.
    const testing::ScriptRun r = c.run(
        "run 1541\n"
        "wait-open 2044\n"
        "type 1169 " +
        in + "\n" + toggles +
        "screenshot 2044 import-2044.png\n"
        "click 1\n"
        "wait-open 1190\n"
        "expect 2045 form error\n"
        "texts 2045\n"
        "screenshot 2045 import-2045-error.png\n"
        "click 1192\n"
        "wait-closed 2045\n");
    EXPECT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Unknown Activity type \"Bogus\" in line 2."))
        << r.out.toStdString();
    const std::vector<QByteArray> tasks = dump_tasks(c.dir);
    // The good line is stored although the one after it failed. The size is asserted first because
    // the checks below index the record.
    ASSERT_EQ(tasks.size(), 1u) << r.out.toStdString();
    const QByteArray& t = tasks[0];
    // The file carries the name Room1; the record must carry that Resource's id. The assigner is
    // Ann, who ran the import.
    EXPECT_EQ(u32(t, TaskRecord::kOffsetResource), c.room);
    EXPECT_EQ(u32(t, TaskRecord::kOffsetAssigner), kSetupUserId);
    EXPECT_EQ(uint8_t(t[TaskRecord::kOffsetKind]), TaskRecord::kKindSchedule);
    // 5 January 1993 packs to 5 | 1 << 8 | 1993 << 16 = 0x07C90105.
    EXPECT_EQ(u32(t, TaskRecord::kOffsetStartDate), 5u | 1u << 8 | 1993u << 16);
    // Times have the hour in the third byte and the minute in the second: 9:00 is 9 << 16, and
    // 10:30 is 10 << 16 | 30 << 8.
    EXPECT_EQ(u32(t, TaskRecord::kOffsetStartTime), 9u << 16);
    EXPECT_EQ(u32(t, TaskRecord::kOffsetStopTime), 10u << 16 | 30u << 8);
    // Scrambled on disk.
    EXPECT_EQ(t.mid(TaskRecord::kOffsetDescription, 6), QByteArray("\x94\x59\x9D\x5A\x59\xDD", 6));
}

// Each line of the file gives just one field, so the import asks for the type of each Activity.
// Two lines are answered and the third is aborted, which must not undo the first two.
TEST(DriverExchange, PromptFormAskAndAbortKeepsWhatWasStored) {
    Calendar c;
    ASSERT_TRUE(c.make(false));
    const QString in = c.home.path() + "/in.txt";
    write_file(in, "First\nSecond\nThird\n");
    // Button 1191 stores First as a Schedule, 1193 stores Second as an Event, and 1194 aborts at
    // Third. The pauses let the form move on to the next line before the next click.
    const testing::ScriptRun r = c.run(
        "run 1541\n"
        "wait-open 2044\n"
        "type 1169 " +
        in +
        "\n"
        "toggle 1174 " +
        entry(0) +
        "\n"
        "click 1176\n"
        "click 1\n"
        "wait-open 1194\n"
        "expect 2045 form prompt\n"
        "screenshot 2045 import-2045-prompt.png\n"
        "click 1191\n"
        "sleep 50\n"
        "click 1193\n"
        "sleep 50\n"
        "click 1194\n"
        "wait-closed 2045\n");
    EXPECT_EQ(r.exit_code, 0) << r.out.toStdString();
    const std::vector<QByteArray> tasks = dump_tasks(c.dir);
    // Two records, not three. They come in serial order, so index 0 is First and index 1 is
    // Second.
    ASSERT_EQ(tasks.size(), 2u) << r.out.toStdString();
    EXPECT_EQ(uint8_t(tasks[0][TaskRecord::kOffsetKind]), TaskRecord::kKindSchedule);
    EXPECT_EQ(uint8_t(tasks[1][TaskRecord::kOffsetKind]), TaskRecord::kKindEvent);
}

// Exports the Review and imports the same file into the same calendar. The import has to recognise
// the Activity, so the count stays at one.
TEST(DriverExchange, IcalendarExportAndImportReport) {
    Calendar c;
    ASSERT_TRUE(c.make());
    const QString out = c.home.path() + "/out.ics";
    // Export asks for the Resources in 2043, then for the file in 2611, and ends with the report
    // 2610. Import starts at 2611 and ends with the same report, which is why the texts are
    // printed twice.
    const testing::ScriptRun r = c.run(
        "run 1740\n"
        "wait-open 2043\n"
        "toggle 1148 Room1\n"
        "click 1\n"
        "wait-open 2611\n"
        "type 1130 " +
        out +
        "\n"
        "screenshot 2611 ical-2611.png\n"
        "click 1\n"
        "wait-open 2610\n"
        "texts 2610\n"
        "screenshot 2610 ical-2610-export.png\n"
        "click 1\n"
        "wait-closed 2610\n"
        "run 1741\n"
        "wait-open 2611\n"
        "type 1130 " +
        out +
        "\n"
        "click 1\n"
        "wait-open 2610\n"
        "texts 2610\n"
        "screenshot 2610 ical-2610-import.png\n"
        "click 1\n"
        "wait-closed 2610\n");
    EXPECT_EQ(r.exit_code, 0) << r.out.toStdString();
    const QByteArray ics = file_bytes(out);
    EXPECT_TRUE(ics.contains("SUMMARY:Review")) << ics.toStdString();
    EXPECT_TRUE(ics.contains("CN=Room1")) << ics.toStdString();
    EXPECT_TRUE(r.out.contains("1 Activities written to")) << r.out.toStdString();
    // Its own export comes back as already there.
    EXPECT_TRUE(r.out.contains("already in this calendar")) << r.out.toStdString();
    EXPECT_EQ(dump_tasks(c.dir).size(), 1u);
}

}  // namespace
}  // namespace varnola
