// The main window end to end: the real program run by `varnola --script`.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "shell/tests/driver_support.h"

namespace {

using varnola::testing::ScriptRun;

// GoogleTest builds a new object for each test, so no test sees the settings another one left.
// Inside one test the home stays the same, which is what lets a second run check what the first
// one saved.
class DriverTest : public ::testing::Test {
  protected:
    // The main window opens on a calendar, so every test starts with one.
    void SetUp() override {
        ASSERT_TRUE(varnola::testing::make_calendar(home_, (home_.path() + "/cal").toStdString()));
    }
    // Each call starts the program, plays the whole script and returns its exit code and printed
    // output. Settings written at exit are therefore on disk when the call returns.
    ScriptRun run(const QString& script) { return varnola::testing::run_script(script, home_); }
    QTemporaryDir home_;
};

// Names r a second time to print the output when the check fails, so pass a variable: with a call
// to run() as the argument the program would be started again. As an EXPECT it lets the checks
// after it run too.
#define EXPECT_SCRIPT_OK(r) EXPECT_EQ((r).exit_code, 0) << (r).out.toStdString()

// The flags show which bar is on: 24576 is 16384 + 8192 with only the icon bar, 20480 is 16384 +
// 4096 with only the menu bar. The refusal is tried from both sides, first by turning off the
// icons while the menu is hidden, then the reverse.
TEST_F(DriverTest, MenuBarAndIconBarToggleButNeverBothOff) {
    // The answer comes before the command that raises the box, so it is waiting when the box
    // appears; expect-message then checks what the box said.
    const ScriptRun r =
        run("run 1533\n"
            "expect VelmoMenu visible false\n"
            "expect 1533 checked false\n"
            "answer ok\n"
            "run 1545\n"
            "expect-message Cannot turn off both Menu and Control Icons !\\n\n"
            "expect TopControlsWnd visible true\n"
            "expect VARNOLA displayFlags 24576\n"
            // Shortcuts work while the menu bar is hidden; Enter is not Ctrl+M.
            "key Return\n"
            "expect VelmoMenu visible false\n"
            "key Ctrl+M\n"
            "expect VelmoMenu visible true\n"
            "menu 1545\n"
            "expect TopControlsWnd visible false\n"
            "expect 1545 checked false\n"
            "answer ok\n"
            "key Ctrl+M\n"
            "expect VelmoMenu visible true\n"
            "expect VARNOLA displayFlags 20480\n"
            "run 1545\n"
            "expect TopControlsWnd visible true\n"
            "quit\n");
    EXPECT_SCRIPT_OK(r);
    // One refusal for each direction. The program's output shows a line break as a backslash and
    // an n, hence the doubled backslash here.
    EXPECT_EQ(
        r.out.count(
            "message \"VARNOLA - Warning\": Cannot turn off both Menu and Control Icons !\\n"),
        2)
        << r.out.toStdString();
}

// Narrowing to 300 takes three commands off the bar and brings up button 302, whose menu must
// offer the same three in the same order. Widening again must undo all of it: an expect line with
// nothing after the property name asks for an empty value, here an empty list of hidden commands.
TEST_F(DriverTest, OverflowButtonWhenNarrowed) {
    const ScriptRun r =
        run("resize VARNOLA 800 600\n"
            "expect 302 visible false\n"
            "resize VARNOLA 300 400\n"
            "expect TopControlsWnd hiddenCommands 1516,1517,1519\n"
            "expect 302 visible true\n"
            "expect 302 geometry 275,5 40x40\n"
            "expect 1515 visible true\n"
            "hover 302\n"
            "expect StatusWnd message Click here to use other utilities.\n"
            "click 302\n"
            "wait-open OverflowMenu\n"
            "texts OverflowMenu\n"
            "key Escape\n"
            "wait-closed OverflowMenu\n"
            "resize VARNOLA 800 600\n"
            "expect TopControlsWnd hiddenCommands \n"
            "expect 1519 visible true\n"
            "expect 302 visible false\n"
            "quit\n");
    // The text looked for below spans three lines, so it checks the order of the entries and that
    // nothing stands between them.
    EXPECT_SCRIPT_OK(r);
    EXPECT_TRUE(
        r.out.contains("OverflowMenu: Print\n  OverflowMenu: Utilities\n  OverflowMenu: Help\n"))
        << r.out.toStdString();
}

// functionKeys lists the commands of F1 to F12 in order, with 0 for an unassigned key: Help on F2
// puts 1519 in second place, Month View on F5 puts 1507 in fifth. The refused change to F1 leaves
// the first place at 0.
TEST_F(DriverTest, FunctionKeyBoundInTheDialogAndF1KeptForHelp) {
    // A click on 1192 changes only what the dialog holds; the click on 1 makes it count and the
    // click on 2 throws it away. That is why the list is the same after the second visit, although
    // F3 had been given Print.
    const ScriptRun r =
        run("expect VARNOLA functionKeys 0,0,0,0,0,0,0,0,0,0,0,0\n"
            "run 1557\n"
            "wait-open 2056\n"
            "expect 2056 title Function Key Assignments\n"
            "select 1190 F2\n"
            "select 1191 Help\n"
            "click 1192\n"
            "select 1190 F5\n"
            "select 1191 Month View\n"
            "click 1192\n"
            // F1 cannot be reassigned: the refusal, and the list shows its command again.
            "select 1190 F1\n"
            "select 1191 Print\n"
            "answer ok\n"
            "click 1192\n"
            "expect-message F1 key is assigned to Help !\\nIt cannot be changed.\n"
            "expect 1191 current \n"
            "click 1\n"
            "wait-closed 2056\n"
            "expect VARNOLA functionKeys 0,1519,0,0,1507,0,0,0,0,0,0,0\n"
            // The bound key runs its command: F2 opens the help index.
            "key F2\n"
            "wait-open HelpViewer\n"
            "expect HelpViewer context 10\n"
            // Cancel discards.
            "run 1557\n"
            "wait-open 2056\n"
            "select 1190 F3\n"
            "select 1191 Print\n"
            "click 1192\n"
            "click 2\n"
            "wait-closed 2056\n"
            "expect VARNOLA functionKeys 0,1519,0,0,1507,0,0,0,0,0,0,0\n"
            "quit\n");
    EXPECT_SCRIPT_OK(r);
}

// Help is reached in four ways: F1 in a dialog, Shift+F1 followed by a click on a control, F1 in
// an open menu, and command 1716. After the click the main window must be back at context 10, so
// the pointer mode serves one click only.
TEST_F(DriverTest, ContextHelpInDialogsMenusAndWithThePointer) {
    const ScriptRun r =
        run("run 1557\n"
            "wait-open 2056\n"
            "key F1\n"
            "wait-open HelpViewer\n"
            "expect HelpViewer context 2056\n"
            "click 2\n"
            "wait-closed 2056\n"
            "key Shift+F1\n"
            "click 1516\n"
            "expect HelpViewer context 6008\n"
            "expect VARNOLA helpContext 10\n"
            "hover 1545\n"
            "expect StatusWnd message Select to hide the icon bar\n"
            "expect VARNOLA helpContext 1545\n"
            // F1 in an open menu: the popup's context, 3000 + its position.
            "popup 3007\n"
            "wait-open 3007\n"
            "expect VARNOLA helpContext 3007\n"
            "key F1\n"
            "expect HelpViewer context 3007\n"
            "key Escape\n"
            "wait-closed 3007\n"
            "expect StatusWnd message \n"
            "run 1716\n"
            "expect HelpViewer context 11\n"
            "texts HelpViewer\n"
            "quit\n");
    EXPECT_SCRIPT_OK(r);
    EXPECT_TRUE(r.out.contains("How to .."));
}

// Answering yes must leave two traces, a desktop entry in the autostart directory and the
// program's name in the run line of WIN.INI. Answering no must remove both and leave other
// programs in that line alone.
TEST_F(DriverTest, StartWithWindowsWritesAndRemovesTheAutostartEntry) {
    const QString entry = home_.path() + "/config/autostart/varnola.desktop";
    const QString win_ini = home_.path() + "/config/varnola/WIN.INI";
    // Opening a file for writing does not create its directory, so it is made first.
    QDir().mkpath(QFileInfo(win_ini).absolutePath());
    // The file is closed when the QFile goes out of scope, so the text is on disk before the
    // program starts.
    auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // Another program is already listed, so the test can tell adding to the line from replacing
    // it.
    write(win_ini, "[windows]\nrun=clock.exe\n");
    ScriptRun r = run("answer yes\nrun 1715\nquit\n");
    EXPECT_TRUE(read(win_ini).contains("run=clock.exe,VARNOLA\n")) << read(win_ini).toStdString();
    EXPECT_SCRIPT_OK(r);
    EXPECT_TRUE(r.out.contains(
        "message \"Question\": Do you want to start Varnola everytime with Windows ?"));
    // Asserted, as the entry is opened and read next.
    ASSERT_TRUE(QFile::exists(entry)) << r.out.toStdString();
    QFile f(entry);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // VARNOLA_BUILD_DIR has to be a string literal, because it is joined to its neighbours at
    // compile time. The path must stand in quotes in the entry.
    EXPECT_TRUE(f.readAll().contains("Exec=\"" VARNOLA_BUILD_DIR "/shell/varnola\""));
    r = run("answer no\nrun 1715\nquit\n");
    EXPECT_SCRIPT_OK(r);
    EXPECT_FALSE(QFile::exists(entry));
    // The line break matters: without it "run=clock.exe" would also match the longer line of the
    // first run, and a name left behind would go unnoticed.
    EXPECT_TRUE(read(win_ini).contains("run=clock.exe\n")) << read(win_ini).toStdString();
}

// The settings count from zero and the keyboard from one, so F0 is the key F1 and F11 is the key
// F12. In the script F2 and F3 hold 1700 and 1701 and must not open the help, while F1 holds 1519
// and must.
TEST_F(DriverTest, KeyBindingsComeFromTheSettingsAndGoBackAtExit) {
    QDir().mkpath(home_.path() + "/config/varnola");
    QFile ini(home_.path() + "/config/varnola/VARNOLA.INI");
    // Append keeps any settings already in the file; the new section goes after them.
    ASSERT_TRUE(ini.open(QIODevice::Append));
    // F1 runs help; F2 names another function key, which must do nothing (no endless loop).
    ini.write("[Keys]\nF0=1519\nF1=1700\nF2=1701\n");
    // Writes out the buffered text before the program reads the file, and lets the same object be
    // opened again for reading further down.
    ini.close();
    // F12 is given its command without a click on 1192: the choice still selected when the dialog
    // is closed with 1 must be taken over as well.
    ScriptRun r =
        run("expect VARNOLA functionKeys 1519,1700,1701,0,0,0,0,0,0,0,0,0\n"
            "key F2\n"
            "key F3\n"
            "expect HelpViewer visible false\n"
            "key F1\n"
            "wait-open HelpViewer\n"
            "expect HelpViewer context 10\n"
            "run 1557\n"
            "wait-open 2056\n"
            "select 1190 F12\n"
            "select 1191 Add Event\n"
            "click 1\n"
            "wait-closed 2056\n"
            "quit\n");
    EXPECT_SCRIPT_OK(r);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(ini.readAll());
    ini.close();
    // Unassigned keys are written too, as 0, and the odd values 1700 and 1701 go back unchanged.
    EXPECT_TRUE(text.contains("F0=1519\nF1=1700\nF2=1701\nF3=0\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("F11=1513\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("SHOW=3")) << text.toStdString();
    // The next run has the binding.
    r = run("expect VARNOLA functionKeys 1519,1700,1701,0,0,0,0,0,0,0,0,1513\nquit\n");
    EXPECT_SCRIPT_OK(r);
}

// The reverse of the usual order: no answer is waiting when the box opens, so the script can
// inspect and photograph it, and the later answer closes the box that is on screen. The line
// looked for in the output proves that this path was taken.
TEST_F(DriverTest, AnswerClosesABoxThatIsOpen) {
    // Pictures go to the directory named in the environment if there is one, otherwise into the
    // temporary home, where they vanish with it.
    const QString dir = qEnvironmentVariable("VARNOLA_ARTIFACTS", home_.path());
    const ScriptRun r = run(QStringLiteral("run 1533\n"
                                           "run 1545\n"
                                           "wait-open 2048\n"
                                           "texts 2048\n"
                                           "screenshot 2048 %1/refusal_box.png\n"
                                           // F1 in a message box: help context 10.
                                           "key F1\n"
                                           "wait-open HelpViewer\n"
                                           "expect HelpViewer context 10\n"
                                           "answer ok\n"
                                           "wait-closed 2048\n"
                                           "expect TopControlsWnd visible true\n"
                                           "quit\n")
                                .arg(dir));
    EXPECT_SCRIPT_OK(r);
    EXPECT_TRUE(r.out.contains("answer ok: closing the open box")) << r.out.toStdString();
}

TEST_F(DriverTest, ScriptErrorsFailWithAClearMessage) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"frobnicate 12\n", "FAIL line 1: unknown verb 'frobnicate'"},
        {"# a comment\n\nclick 4711\n", "FAIL line 3: no control or window '4711'"},
        {"run 1557\nwait-open 2056\nselect 1191 Nothing\n",
         "FAIL line 3: '1191' has no entry \"Nothing\""},
        {"expect 1533 checked false\n",
         "FAIL line 1: 1533 checked is \"true\", expected \"false\""},
        {"wait-open 2056 100\n", "FAIL line 1: '2056' did not open within 100 ms"},
        {"resize VARNOLA wide 300\n", "FAIL line 1: 'wide 300' is not a size"},
        {"menu 1523\n", "FAIL line 1: menu item 1523 is disabled"},
    };
    // The checks are EXPECTs, so one wrong message does not hide the cases after it.
    for (const Case& c : cases) {
        const ScriptRun r = run(c.script);
        EXPECT_EQ(r.exit_code, 1) << c.script;
        EXPECT_TRUE(r.out.contains(c.message)) << r.out.toStdString();
    }
}

// The clock is set before the picture is taken, so the date and time shown do not depend on when
// the test is run.
TEST_F(DriverTest, ScreenshotOfTheMainWindow) {
    const QString dir = qEnvironmentVariable("VARNOLA_ARTIFACTS", home_.path());
    const ScriptRun r = run(QStringLiteral("clock set 1993-05-12T09:44:59\n"
                                           "resize VARNOLA 800 600\n"
                                           "hover 1504\n"
                                           "screenshot VARNOLA %1/main_window_800x600.png\n"
                                           "quit\n")
                                .arg(dir));
    EXPECT_SCRIPT_OK(r);
    // QFileInfo gives a size of 0 for a file that does not exist, so one check covers both a
    // missing and an empty picture.
    EXPECT_TRUE(QFileInfo(dir + "/main_window_800x600.png").size() > 0) << r.out.toStdString();
}

}  // namespace
