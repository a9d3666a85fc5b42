// Help where it is asked: the viewer opens above the dialog that asked, with that dialog's
// page, and stays usable while the dialog is modal; the start-up dialogs shown before the
// main window have working "?" buttons too.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "shell/tests/driver_support.h"
#include "shell/tests/store_dump.h"

namespace varnola {
namespace {

// Lines that ask for help with `ask` in dialog `dialog` and check the page and the window
// the viewer is kept above.
QString help_in(const QString& dialog, const QString& ask) {
    return QStringLiteral(
               "%2\n"
               "wait-open HelpViewer\n"
               "expect HelpViewer context %1\n"
               "expect HelpViewer above %1\n"
               "expect HelpViewer blocked false\n")
        .arg(dialog, ask);
}

TEST(DriverHelp, TheStartUpDialogsOpenTheirOwnPages) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString dir = home.path() + "/cal";
    const QString script = QStringLiteral(
                               "wait-open 2058\n"
                               "click 2058/1207\n"
                               "wait-open 2046\n") +
                           help_in("2046", "click 2046/10") +
                           QStringLiteral(
                               "click 2046/1208\n"
                               "wait-open 2049\n") +
                           help_in("2049", "click 2049/10") +
                           QStringLiteral(
                               "screenshot HelpViewer help_search_drives.png\n"
                               "click 2049/2\n"
                               "wait-closed 2049\n"
                               "click 2046/2\n"
                               "wait-closed 2046\n"
                               "click 2058/1206\n"
                               "wait-open 2007\n") +
                           help_in("2007", "click 2007/10") +
                           QStringLiteral(
                               "key Ctrl+A 851\n"
                               "type 851 %1\n"
                               "type 858 Team\n"
                               "type 853 Ann Example\n"
                               "click 2007/1\n"
                               "wait-open VARNOLA\n"
                               "quit\n")
                               .arg(dir);
    const testing::ScriptRun r = testing::run_script(script, home);
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    // The page shown is the dialog's own, not the line for a context without one.
    EXPECT_FALSE(r.out.contains("No help topic")) << r.out.toStdString();
}

// Before the main window exists nothing else answers F1: each start-up dialog does, with its
// own page, as its "?" does.
TEST(DriverHelp, F1InTheStartUpDialogsOpensTheirOwnPages) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString dir = home.path() + "/cal";
    const QString script =
        QStringLiteral("wait-open 2058\n") + help_in("2058", "key F1 2058/1207") +
        QStringLiteral(
            "click 2058/1207\n"
            "wait-open 2046\n") +
        help_in("2046", "key F1 2046/1202") +
        QStringLiteral(
            "click 2046/1208\n"
            "wait-open 2049\n") +
        help_in("2049", "key F1 2049/1510") + QStringLiteral("key F1 2049/1209\n") +
        help_in("2049", "wait-open HelpViewer") +
        QStringLiteral(
            "click 2049/2\n"
            "wait-closed 2049\n") +
        help_in("2046", "key F1 2046/1209") +
        QStringLiteral(
            "click 2046/2\n"
            "wait-closed 2046\n"
            "click 2058/1206\n"
            "wait-open 2007\n") +
        help_in("2007", "key F1 2007/853") +
        QStringLiteral(
            "key Ctrl+A 851\n"
            "type 851 %1\n"
            "type 858 Team\n"
            "type 853 Ann Example\n"
            "click 2007/1\n"
            "wait-open VARNOLA\n"
            // From here the main window answers F1, through its key binding.
            "key F1 VARNOLA\n"
            "expect HelpViewer context 10\n"
            "quit\n")
            .arg(dir);
    const testing::ScriptRun r = testing::run_script(script, home);
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("No help topic")) << r.out.toStdString();
}

TEST(DriverHelp, HelpStaysUsableAboveModalDialogs) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString dir = home.path() + "/cal";
    ASSERT_TRUE(testing::make_calendar(home, dir.toStdString()));
    const QString script =
        // Opened from the main window, the viewer is blocked once a modal dialog opens over
        // it, until that dialog asks for help itself.
        QStringLiteral(
            "run 1519\n"
            "wait-open HelpViewer\n"
            "expect HelpViewer above VARNOLA\n"
            "key Ctrl+S VARNOLA\n"
            "wait-open 2025\n"
            "expect HelpViewer blocked true\n") +
        help_in("2025", "click 2025/10") +
        QStringLiteral(
            "screenshot HelpViewer help_schedule.png\n"
            // A dialog opened from a dialog: the viewer moves above it.
            "click 2025/989\n"
            "wait-open 2016\n") +
        help_in("2016", "click 2016/10") +
        QStringLiteral(
            "click 2016/2\n"
            "wait-closed 2016\n"
            // F1 in the dialog asks for the same page; the dialog still works.
            "key F1 2025/965\n") +
        help_in("2025", "wait-open HelpViewer") +
        QStringLiteral(
            "type 2025/965 Asked for help\n"
            "click 2025/1\n"
            "wait-closed 2025\n"
            "expect HelpViewer blocked false\n"
            // Goto Date and the font dialog push their own contexts.
            "run 1526\n"
            "wait-open 2054\n"
            "expect VARNOLA helpContext 2054\n") +
        help_in("2054", "click 2054/9") +
        QStringLiteral(
            "click 2054/2\n"
            "wait-closed 2054\n"
            "run 1555\n"
            "wait-open 2051\n") +
        help_in("2051", "click 2051/1038") + QStringLiteral("key F1 2051\n") +
        help_in("2051", "wait-open HelpViewer") +
        QStringLiteral(
            "click 2051/2\n"
            "wait-closed 2051\n"
            "quit\n");
    const testing::ScriptRun r = testing::run_script(script, home);
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    const std::vector<QByteArray> tasks = testing::dump_records(dir, "tasks");
    ASSERT_EQ(tasks.size(), 1u) << r.out.toStdString();
}

}  // namespace
}  // namespace varnola
