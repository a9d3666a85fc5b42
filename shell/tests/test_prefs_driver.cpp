// The preference dialogs, the about box and the icon menus end to end: the real program run
// by `varnola --script` on a calendar made for the test.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/store_files.h"
#include "shell/tests/driver_support.h"
#include "store/resources.h"
#include "store/store_ops.h"
#include "store/task_record.h"

namespace {

using varnola::testing::ScriptRun;

// Each test gets its own temporary home with a new calendar, so nothing carries over between
// tests. A script runs to its quit command first; the test then looks at the script's output, the
// settings file or the stored record in that same home.
class PrefsDriverTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(varnola::testing::make_calendar(home_, calendar_dir())); }
    std::string calendar_dir() const { return (home_.path() + "/cal").toStdString(); }
    ScriptRun run(const QString& script) { return varnola::testing::run_script(script, home_); }

    // The settings file as the run left it.
    QString varnola_ini() const {
        // A file that cannot be opened gives an empty string, so the contains() checks of the
        // callers fail instead of passing unnoticed.
        QFile f(varnola::testing::settings_dir(home_) + "/VARNOLA.INI");
        if (!f.open(QIODevice::ReadOnly)) return QString();
        return QString::fromUtf8(f.readAll());
    }
    // The setup user's config record as stored in the calendar.
    varnola::UserConfigRecord::Bytes stored_config() const {
        varnola::RecordingPrompter boxes;
        varnola::ScopedPrompter scoped(&boxes);
        varnola::RecordStore store;
        varnola::UserConfigRecord rec;
        rec.working_week = 0xEE;  // not a default: a record that was not read shows it
        // If the store cannot be initialised the read is skipped, and the 0xEE left at byte 56
        // fails the caller's comparison with 0x7F.
        if (store.store_init(34, 34, 4) == 0)
            varnola::read_config(varnola::CalendarDb{store, calendar_dir()}, varnola::kSetupUserId,
                                 rec);
        return varnola::encode_user_config(rec);
    }
    // Two Resources, and five Activities stored once for each of them.
    void add_fixture() {
        varnola::RecordingPrompter boxes;
        varnola::ScopedPrompter scoped(&boxes);
        varnola::RecordStore store;
        ASSERT_EQ(store.store_init(34, 34, 4), 0);
        const varnola::CalendarDb db{store, calendar_dir()};
        // The Resources are added first because each task record below needs the id of one of
        // them.
        uint32_t ids[2] = {};
        ASSERT_EQ(varnola::add_resource(db, "Room 1", varnola::kSetupUserId, &ids[0]),
                  varnola::ResourceResult::Done);
        ASSERT_EQ(varnola::add_resource(db, "Beamer", varnola::kSetupUserId, &ids[1]),
                  varnola::ResourceResult::Done);
        varnola::OpenSets sets(db, {varnola::kTasksFile});
        ASSERT_TRUE(sets.ok());
        // The first rec_add that fails ends the loops, and its code comes out as the result
        // checked below.
        const int result = varnola::locked_write(store, [&] {
            uint32_t serial = 100;
            // Five groups times two Resources give ten records, with serials 100 to 109. Both
            // copies of an Activity share the group number and differ in resource and serial.
            for (uint32_t group = 1; group <= 5; ++group) {
                for (uint32_t resource : ids) {
                    varnola::TaskRecord t;
                    t.serial = serial++;
                    t.resource = resource;
                    t.group = group;
                    t.kind = varnola::TaskRecord::kKindToDo;
                    const auto bytes = varnola::encode_task(t);
                    if (int r = store.rec_add(varnola::kTasksFile, bytes.data())) return r;
                }
            }
            return 0;
        });
        ASSERT_EQ(result, 0);
    }
    QTemporaryDir home_;
};

// Prints the whole script output when the exit code is not 0. The argument appears twice in the
// expansion, so pass a stored result and not a call to run(). The test goes on after a failure, so
// the checks on files are reported as well.
#define EXPECT_SCRIPT_OK(r) EXPECT_EQ((r).exit_code, 0) << (r).out.toStdString()

TEST_F(PrefsDriverTest, ConfigurationDialogStoresWeekTypesAndKeepsTheFlags) {
    // The week starts at 65, bits 0 and 6 for the weekend. Unchecking the five weekdays adds bits
    // 1 to 5, worth 62, which gives 127. Unchecking all four type boxes takes 23 to 0. The display
    // flags of 24576, or 0x6000, set by command 1533 must pass through Ok unchanged.
    const ScriptRun r =
        run("expect UserConfig workingWeek 65\n"
            "expect UserConfig typeFilter 23\n"
            "run 1533\n"  // the menu bar off: display flags 0x6000
            "run 1528\n"
            "wait-open 5000\n"
            "expect 5000 title Varnola Configuration\n"
            "expect VARNOLA helpContext 5000\n"
            "click 1316\nclick 1317\nclick 1318\nclick 1319\nclick 1320\n"
            "expect 1316 checked false\n"
            "click 1309\nclick 1308\nclick 1324\nclick 1327\n"
            "expect 1327 checked false\n"
            "click 1\n"
            "wait-closed 5000\n"
            "expect UserConfig workingWeek 127\n"
            "expect UserConfig typeFilter 0\n"
            "expect UserConfig displayFlags 24576\n"
            "expect UserConfig dialogDefaults 3\n"
            "expect UserConfig defaultPriority B\n"
            // The priority is stored on Ok only.
            "run 1528\n"
            "wait-open 5000\n"
            "click 1306\n"
            "click 2\n"
            "wait-closed 5000\n"
            "expect UserConfig defaultPriority B\n"
            "run 1528\n"
            "wait-open 5000\n"
            "expect 1315 checked false\n"
            "expect 1321 checked false\n"
            // Help for this dialog, and the key bindings over it.
            "click 1322\n"
            "expect HelpViewer context 5000\n"
            "click 1330\n"
            "wait-open 2056\n"
            "click 2056/2\n"
            "wait-closed 2056\n"
            "expect 5000 visible true\n"
            "click 1306\n"
            "click 1\n"
            "wait-closed 5000\n"
            "expect UserConfig defaultPriority C\n"
            "quit\n");
    EXPECT_SCRIPT_OK(r);
    // Each Ok wrote the record to the calendar.
    const auto stored = stored_config();
    // The program has quit by now, so these bytes come from the calendar on disk and not from its
    // memory. They repeat the last values the script saw: 127 as 0x7F, priority C, no types shown.
    EXPECT_EQ(stored[56], 0x7F);
    EXPECT_EQ(stored[59], 'C');
    EXPECT_EQ(stored[60], 0);
    // Words are stored low byte first, so the two bytes are put together before comparing.
    EXPECT_EQ(stored[69] | stored[70] << 8, 3);
    EXPECT_EQ(stored[71] | stored[72] << 8, 0x6000);
}

TEST_F(PrefsDriverTest, SpinnerMovesTheBandAndTypingDoesNot) {
    // The band is given in minutes: 540-1020 is 9:00 to 17:00. The click on 1310/200 puts the
    // focus in the hour, so that 1310/204 raises the hour and gives 600. The typed 7 leaves the
    // band at 600, even after the focus has moved to 1311, yet Ok stores 07:00.
    const ScriptRun r =
        run("run 1528\n"
            "wait-open 5000\n"
            "expect 5000 band 540-1020\n"
            "click 1310/200\n"
            "click 1310/204\n"
            "expect 5000 band 600-1020\n"
            "key Ctrl+A 1310/200\n"
            "type 1310/200 7\n"
            "click 1311/200\n"
            "expect 5000 band 600-1020\n"
            "screenshot 5000 dialog_5000_driver.png\n"
            "click 1\n"
            "wait-closed 5000\n"
            "expect UserConfig workFrom 07:00\n"
            "expect UserConfig workTo 17:00\n"
            "quit\n");
    EXPECT_SCRIPT_OK(r);
}

TEST_F(PrefsDriverTest, FontAppliedThenCancelledIsWrittenAtExit) {
    // The entry chosen in 1530 decides which lists can be used: the Month caption locks 1138, the
    // Week activities lock 1139, and the chart's time scale frees both. The three choices are then
    // applied with 1026 before the dialog is cancelled, so the cancel must not take them back.
    const ScriptRun r =
        run("run 1555\n"
            "wait-open 2051\n"
            "expect 1530 current Month - Caption\n"
            "expect 1138 enabled false\n"
            "expect 1139 enabled true\n"
            "select 1530 Week  - Activities\n"
            "expect 1139 enabled false\n"
            "expect 1138 enabled true\n"
            "select 1530 Chart - Time Scale\n"
            "expect 1138 enabled true\n"
            "expect 1139 enabled true\n"
            "select 1138 20\n"
            "select 1137 Bold\n"
            "select 1139 Red\n"
            "click 1026\n"
            "screenshot 2051 dialog_2051_driver.png\n"
            "click 2\n"
            "wait-closed 2051\n"
            "quit\n");
    EXPECT_SCRIPT_OK(r);
    const QString ini = varnola_ini();
    // Size 20 and weight 700 for Bold were picked in the script, and the 255 at the end is the
    // Red. Font5 is the control: it must still have its size 12, weight 400 and colour 0.
    EXPECT_TRUE(ini.contains("Font6=Helvetica,20,0,700,0,0,255")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("Font5=Helvetica,12,0,400,0,0,0")) << ini.toStdString();
}

TEST_F(PrefsDriverTest, ColourFromTheFieldsIsWrittenAtExit) {
    // Red, green and blue are packed with red lowest: 10 + 20 * 256 + 30 * 65536 = 1971210. The
    // preview and the settings file must both show this number. Ctrl+A before each value makes the
    // typing replace the old digits.
    const ScriptRun r =
        run("run 1556\n"
            "wait-open 2053\n"
            "expect VARNOLA helpContext 2053\n"
            "select 1541 Chart - Busy Time\n"
            "key Ctrl+A 706\n"
            "type 706 10\n"
            "key Ctrl+A 707\n"
            "type 707 20\n"
            "key Ctrl+A 708\n"
            "type 708 30\n"
            "expect 2053 previewColor 1971210\n"
            "screenshot 2053 dialog_2053_driver.png\n"
            "click 1\n"
            "wait-closed 2053\n"
            "quit\n");
    EXPECT_SCRIPT_OK(r);
    const QString ini = varnola_ini();
    EXPECT_TRUE(ini.contains("Color7=1971210")) << ini.toStdString();
}

TEST_F(PrefsDriverTest, AboutBoxAndIconMenus) {
    // The records have to be in the calendar before the program starts. The helper's store goes
    // out of scope when it returns, ahead of the run.
    add_fixture();
    // The expected counts follow from the setup: one user made with the calendar, two Resources,
    // and ten stored records for five Activities. Return closes the about box, and Escape closes
    // the view menu without choosing a view.
    const ScriptRun r =
        run("run 1535\n"
            "wait-open 2023\n"
            "expect VARNOLA helpContext 2023\n"
            "texts 2023\n"
            "expect 894 text 1\n"
            "expect 895 text 2\n"
            "expect 896 text 10\n"
            "screenshot 2023 dialog_2023_driver.png\n"
            "key Return\n"
            "wait-closed 2023\n"
            "click 290\n"
            "wait-open ViewMenu\n"
            "texts ViewMenu\n"
            "screenshot ViewMenu icon_menu_driver.png\n"
            "key Escape\n"
            "wait-closed ViewMenu\n"
            "quit\n");
    EXPECT_SCRIPT_OK(r);
    // The picker offers the six views in view order.
    const char* const names[] = {"Day", "Week", "Month", "Quarter", "Year", "Chart"};
    QString offered = "ViewMenu: \n";
    // Views count from 1 and the array from 0, so view 3 takes names[2], "Month".
    for (int view = 1; view <= 6; ++view)
        offered += QStringLiteral("  ViewMenu: %1 View\n").arg(names[view - 1]);
    // The six lines are searched as one block, so a wrong order or an extra entry between them
    // fails too, which six separate searches would miss.
    EXPECT_TRUE(r.out.contains(offered)) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Number of Users")) << r.out.toStdString();
}

}  // namespace
