// The keyboard alone: a Schedule made on a day reached with the arrow keys in the Month grid,
// found again there, opened from the day's popup, changed and saved; every step a key press
// sent to whatever holds the focus, checked against what the store holds.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "shell/tests/driver_support.h"
#include "shell/tests/store_dump.h"
#include "store/task_record.h"

namespace varnola {
namespace {

// One `key` line per character (lower case), each sent to the focused control.
QString keys_for(const QString& text) {
    QString out;
    for (QChar c : text) out += QStringLiteral("key %1\n").arg(c == ' ' ? QString("Space") : c);
    return out;
}

std::string description_of(const QByteArray& task) {
    // Stored scrambled: every byte rotated by two bits, undone here.
    std::string out;
    for (int i = int(TaskRecord::kOffsetDescription); i < task.size() && task[i]; ++i) {
        const uint8_t b = uint8_t(task[i]);
        out += char(uint8_t(b << 2 | b >> 6));
    }
    return out;
}

TEST(DriverKeyboard, AScheduleMadeFoundChangedAndSavedByKeysAlone) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString dir = home.path() + "/cal";
    ASSERT_TRUE(testing::make_calendar(home, dir.toStdString()));
    const QString script =
        // The Month view from the View menu: Alt+V, then its letter.
        QStringLiteral(
            "key Alt+V\n"
            "wait-open 3005\n"
            "key M\n"
            "wait-closed 3005\n"
            "expect CalendarsWnd viewMode 3\n"
            "expect CalendarsWnd currentDate 5/12/1993\n"
            "screenshot VARNOLA keyboard_0_start.png\n"
            // Two days on, Enter on the empty day starts a Schedule there.
            "key Right\n"
            "key Right\n"
            "expect CalendarsWnd currentDate 5/14/1993\n"
            "key Return\n"
            "wait-open 2025\n") +
        keys_for("team meeting") +
        QStringLiteral(
            "key Tab\n"
            "key Tab\n"
            "key Tab\n"
            "key Tab\n") +
        // The start time's hour part: 10 o'clock.
        keys_for("10") +
        QStringLiteral(
            "screenshot 2025 keyboard_1_new.png\n"
            "key Return\n"
            "wait-closed 2025\n"
            "screenshot VARNOLA keyboard_2_saved.png\n"
            // Away and back: a week up, Shift+Right extends the selection, then
            // down again and onto the day.
            "key Left\n"
            "key Up\n"
            "expect CalendarsWnd currentDate 5/6/1993\n"
            "key Shift+Right\n"
            "expect CalendarsWnd selection 5/6/1993-5/7/1993\n"
            "key Down\n"
            "key Right\n"
            "expect CalendarsWnd currentDate 5/15/1993\n"
            "key Left\n"
            "expect CalendarsWnd selection 5/14/1993-5/14/1993\n"
            // The day's popup, its first entry chosen with Enter.
            "key Return\n"
            "wait-open DAYBOX\n"
            "screenshot DAYBOX keyboard_3_popup.png\n"
            "key Return\n"
            "wait-open 2025\n"
            "key End\n") +
        keys_for(" moved") +
        QStringLiteral(
            "screenshot 2025 keyboard_4_edit.png\n"
            "key Return\n"
            "wait-closed 2025\n"
            // Next month and back with the page keys; Home and End.
            "key PgDown\n"
            "expect 230 shownMonth 6/1993\n"
            "key PgUp\n"
            "key End\n"
            "expect CalendarsWnd currentDate 5/31/1993\n"
            "key Home\n"
            "expect CalendarsWnd currentDate 5/1/1993\n"
            "screenshot VARNOLA keyboard_5_done.png\n"
            "texts 230\n"
            "quit\n");
    const testing::ScriptRun r = testing::run_script(script, home);
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    const std::vector<QByteArray> tasks = testing::dump_records(dir, "tasks");
    ASSERT_EQ(tasks.size(), 1u) << r.out.toStdString();
    EXPECT_EQ(description_of(tasks[0]), "team meeting moved");
    EXPECT_EQ(testing::u32_at(tasks[0], TaskRecord::kOffsetStartDate),
              testing::date_word(14, 5, 1993));
    EXPECT_EQ(uint8_t(tasks[0][TaskRecord::kOffsetStartTime + 2]), 10) << "start hour";
    // The grid lists it on its day.
    EXPECT_TRUE(r.out.contains("14: team meeting moved")) << r.out.toStdString();
}

}  // namespace
}  // namespace varnola
