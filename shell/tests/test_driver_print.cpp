// Printing through the driver: the Print dialog's keys and its nested dialogs, Printer Setup
// with the page setup of "&Setup...", a job cancelled after its first page from the abort
// dialog, and a finished PDF with its outline.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "platform/profile.h"
#include "platform/store_files.h"
#include "print/pdf_outline.h"
#include "shell/tests/driver_support.h"
#include "store/activity_store.h"
#include "store/resources.h"
#include "store/tests/task_builders.h"

namespace varnola {
namespace {

// Drives the Print dialog, its nested dialogs and the print job itself by script, with a PDF file
// as the printer. SetUp stores one Schedule in May 1993 and points the program away from any real
// print server; run fixes the present in the same month, from which the dialog takes its default
// dates. The first test lives wholly in its script, while the second also reads the files that a
// cancelled and a finished job leave behind.
constexpr uint32_t kUser = 0x40000005;
using testing::D;
using testing::task;

// A macro and not a function, so that a failure is reported at the line of the test. The argument
// appears twice, the second time for the message of a failure, so pass a variable and not a call
// that would run the program again.
#define EXPECT_SCRIPT_OK(r) EXPECT_EQ((r).exit_code, 0) << (r).out.toStdString()

class DriverPrint : public ::testing::Test {
  protected:
    // The variable is set in the test's own process for the program to inherit, and it stays set
    // after the test. The socket it names is not created here.
    void SetUp() override {
        // No printer of the machine's: the PDF entry is the printer.
        qputenv("CUPS_SERVER", (home.path() + "/no-cups.sock").toLocal8Bit());
        ASSERT_TRUE(home.isValid());
        dir = (home.path() + "/cal").toStdString();
        ASSERT_TRUE(testing::make_calendar(home, dir));
        ASSERT_EQ(store.store_init(34, 34, 4), 0);
        ctx.store = &store;
        ctx.calendar_dir = dir;
        ctx.user = kUser;
        ActivityDraft d{
            task(TaskRecord::kKindSchedule, D(3, 5, 1993), D(3, 5, 1993), "Budget review"), {}};
        ASSERT_TRUE(add_activity(ctx, d, {kUser}));
        Profile profile(system_file_io(),
                        (testing::settings_dir(home) + "/VARNOLA.INI").toStdString());
        ASSERT_EQ(profile.write_int("VIEW", "VIEW", 3), 0);  // the Month view
        // Just the path. The test that needs an older file there writes it itself.
        out = home.path() + "/May.pdf";
    }
    testing::ScriptRun run(const QString& script) {
        return testing::run_script(script, home, {}, "1993-05-12T09:44:59");
    }
    // Declared before the store and so destroyed after it.
    QTemporaryDir home;
    std::string dir;
    RecordStore store{system_file_io(), StoreOptions{10000, false}};
    ActivityContext ctx;
    QString out;
};

// Options last until another print type is selected, while the printer's settings outlast the
// dialog: 2031 is left with button 2, and Printer Setup opened afterwards by 1546 still shows
// landscape.
TEST_F(DriverPrint, TheDialogsShowTheirStateAndPrinterSetupChangesThePage) {
    // 1 May 1993 is a Saturday and 31 May a Monday, so whole weeks run from 26 April to 6 June.
    // For A4 landscape, 297 x 210 mm, the preview is 150 wide and 150 * 210 / 297 = 106 high; the
    // 44 left over put its top at 22.
    const testing::ScriptRun r =
        run("expect Printer device PDF\n"
            "expect Printer port FILE:\n"
            "expect Printer paper Letter\n"
            "run 1516\n"
            "wait-open 2031\n"
            "expect VARNOLA helpContext 2031\n"
            "expect 2031 printType Month\n"
            "expect 2031 startDate 5/1/1993\n"
            "expect 2031 stopDate 5/31/1993\n"
            "expect 2031 formatFlags 0x0F\n"
            "expect 2031 activityKinds Schedules,To-Dos,Events\n"
            "expect 2031 printer PDF on FILE:\n"
            "state 2031\n"
            "screenshot 2031 print_2031.png\n"
            "click 263\n"
            "wait-open 2034\n"
            "expect VARNOLA helpContext 2034\n"
            "expect 2034/401 checked true\n"
            "screenshot 2034 print_options_2034.png\n"
            "click 2034/405\n"
            "click 2034/1\n"
            "wait-closed 2034\n"
            "expect 2031 activityKinds Schedules,Events\n"
            // A new selection drops the options; the month's ends move to a Monday and a Sunday.
            "select 430 Week\n"
            "expect 2031 activityKinds Schedules,To-Dos,Events\n"
            "expect 2031 startDate 4/26/1993\n"
            "expect 2031 stopDate 6/6/1993\n"
            "click 263\n"
            "wait-open 2037\n"
            "screenshot 2037 print_options_2037.png\n"
            "click 2037/2\n"
            "wait-closed 2037\n"
            "select 430 Month\n"
            "click 262\n"
            "wait-open 2004\n"
            "expect VARNOLA helpContext 2004\n"
            "expect 380 current PDF on FILE:\n"
            "click 381\n"
            "wait-open PageSetup\n"
            "select 382 A4\n"
            "click 384\n"
            "screenshot PageSetup page_setup.png\n"
            "click PageSetup/1\n"
            "wait-closed PageSetup\n"
            "expect 2004 paper A4\n"
            "expect 2004 orientation landscape\n"
            "expect 2004/1 default true\n"
            "screenshot 2004 printer_setup_2004.png\n"
            "click 2004/1\n"
            "wait-closed 2004\n"
            "expect Printer paper A4\n"
            "expect Printer orientation landscape\n"
            // A4 landscape: the preview is as wide as the square and less high.
            "expect 2031 previewRect 0,22 150x106\n"
            "click 2031/2\n"
            "wait-closed 2031\n"
            "run 1546\n"
            "wait-open 2004\n"
            "expect 2004 orientation landscape\n"
            "click 2004/2\n"
            "wait-closed 2004\n"
            "quit\n");
    // The one check made outside the script: the expect steps are judged during the run, and the
    // exit code carries their result.
    EXPECT_SCRIPT_OK(r);
}

// The older file is written by a temporary stream that closes at the end of its statement, so the
// text is in place before the program starts.
TEST_F(DriverPrint, CancelAfterTheFirstPageLeavesTheOlderFileAndAFinishedJobItsOutline) {
    { std::ofstream(out.toStdString()) << "older document"; }
    // The year 99 stretches the job from May 1993 to May 1999, 73 months. The meter's range of 219
    // is three steps for each, so a position of 3 means that the first page is done and plenty
    // remain to be cancelled.
    const testing::ScriptRun r =
        run("run 1516\n"
            "wait-open 2031\n"
            "click 263\n"
            "wait-open 2034\n"
            "key Ctrl+A 2034/403/302\n"
            "type 2034/403/302 99\n"
            "click 2034/1\n"
            "wait-closed 2034\n"
            "expect 2031 stopDate 5/31/1999\n"
            "answer-file " +
            out +
            "\n"
            "click 431\n"
            "wait-open 2002\n"
            "expect VARNOLA helpContext 2002\n"
            "expect 2002 meterRange 219\n"
            "wait-state 2002 meterPosition >=3\n"
            "screenshot 2002 abort_2002.png\n"
            "click 2002/2\n"
            "wait-closed 2002 20000\n"
            "wait-closed 2031\n"
            "quit\n");
    EXPECT_SCRIPT_OK(r);
    std::ifstream older(out.toStdString());
    // The text is compared whole: a job that had emptied or begun to overwrite its target would
    // fail here, although it was cancelled.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(older), {}), "older document");

    // A fresh start has the default dates again, so this job covers May 1993 alone and replaces
    // the older file.
    const testing::ScriptRun again =
        run("run 1516\n"
            "wait-open 2031\n"
            "answer-file " +
            out +
            "\n"
            "click 431\n"
            "wait-closed 2031 20000\n"
            "quit\n");
    EXPECT_SCRIPT_OK(again);
    std::vector<OutlineEntry> outline;
    std::string mode;
    ASSERT_TRUE(read_pdf_outline(out.toStdString(), outline, &mode)) << r.out.toStdString();
    EXPECT_EQ(outline, (std::vector<OutlineEntry>{{"May 1993", 0}}));
    // The page mode that asks a PDF viewer to show the outline on opening.
    EXPECT_EQ(mode, "/UseOutlines");
    // No temporary file of either job is left beside the printout.
    for (const auto& e : std::filesystem::directory_iterator(home.path().toStdString())) {
        // rfind from position 0 can match at the start of the name and nowhere else, so it gives 0
        // exactly for names with that prefix.
        const std::string name = e.path().filename();
        EXPECT_NE(name.rfind(".May.pdf.", 0), 0u) << name;
        EXPECT_NE(name.rfind(".outline.", 0), 0u) << name;
    }
}

}  // namespace
}  // namespace varnola
