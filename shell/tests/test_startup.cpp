// The start of the program end to end: a first start without a calendar, QuickSetup, the
// next start, a calendar that lost a file, the calendar dialogs, and the command line.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>

#include "controls/tests/qt_test_support.h"
#include "platform/profile.h"
#include "platform/prompter.h"
#include "platform/record_store.h"
#include "shell/calendar_dialogs.h"
#include "ole/slate_hooks.h"
#include "shell/first_start.h"
#include "shell/session.h"
#include "store/slate_file.h"
#include "shell/tests/driver_support.h"
#include "store/calendar_set.h"
#include "store/resources.h"

namespace varnola {
namespace {

using testing::make_calendar;
using testing::run_script;
using testing::ScriptRun;

// A file that can't be opened reads as empty text, so a check that something is absent also passes
// when the file is missing. Pair it with a check for text that must be there.
QString read_all(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

// Gives a test its own temporary home, which is removed with the fixture. Successive run() calls
// in one test use the same home, so a later start finds the settings and calendars that an earlier
// one left.
class StartupTest : public ::testing::Test {
  protected:
    ScriptRun run(const QString& script, const QStringList& args = {}) {
        return run_script(script, home_, args);
    }
    QString ini_path() const { return testing::settings_dir(home_) + "/VARNOLA.INI"; }
    QString ini() const { return read_all(ini_path()); }
    // Screenshots go to the folder named by the environment variable, or else to the temporary
    // home, where they vanish at the end of the test. mkpath also succeeds when the folder exists
    // already.
    QString artifacts() const {
        QString dir = qEnvironmentVariable("VARNOLA_ARTIFACTS", home_.path());
        QDir().mkpath(dir);
        return dir;
    }
    QTemporaryDir home_;
};

// Prints the script's output when the exit code isn't 0. The argument is expanded twice, so pass a
// stored result: a call to run() in its place could start the program a second time.
#define EXPECT_SCRIPT_OK(r) EXPECT_EQ((r).exit_code, 0) << (r).out.toStdString()

// The word after the first slash or dash is compared as a whole. /Embed ding gives only the word
// Embed, /Embeddings is longer than the switch, and in /Other /Embedding the decision falls at
// Other.
TEST(CommandLine, OnlyTheFirstSwitchWordCountsAndCaseMatters) {
    struct Case {
        const char* line;
        bool embedded;
    } cases[] = {
        {"", false},
        {"/Embedding", true},
        {"-Embedding", true},
        {"/Embedding other words", true},
        {"file.cal /Embedding", true},  // the switch is found wherever it starts
        {"-EMBEDDING", false},
        {"/embedding", false},
        {"/Embeddings", false},
        {"/Embed ding", false},
        {"/Other /Embedding", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_embedding_command_line(c.line), c.embedded) << c.line;
}

TEST(Title, NameInBracketsOrPlain) {
    EXPECT_EQ(main_window_title("Ann"), "VARNOLA FOR WINDOWS (Ann)");
    EXPECT_EQ(main_window_title(""), "VARNOLA FOR WINDOWS");
}

// Walks from the dialog for a missing calendar (2058) through QuickSetup (2007) to the main
// window, then checks what is left on disk: the database files, VARNOLA.INI and the records inside
// the calendar. A second start in the same home shows that these are enough to open it without
// asking.
TEST_F(StartupTest, FirstStartSetsUpACalendarAndTheNextStartOpensIt) {
    const QString dir = home_.path() + "/new folder/DATA";  // the parent does not exist yet
    // The three paths are passed in one arg() call, which fills the markers in a single pass, so a
    // percent sign and digit inside a path would not be replaced in turn.
    ScriptRun r = run(QStringLiteral("wait-open 2058\n"
                                     "screenshot 2058 %2/dialog_2058.png\n"
                                     "click 2058/1206\n"
                                     "wait-open 2007\n"
                                     "expect 851 text %3/data/varnola/DATA\n"
                                     "type 851 %1\n"
                                     "type 858 Team Calendar\n"
                                     "type 853 Ann Example\n"
                                     "screenshot 2007 %2/dialog_2007.png\n"
                                     "click 2007/1\n"
                                     "wait-open VARNOLA\n"
                                     "expect VARNOLA title VARNOLA FOR WINDOWS (Ann Example)\n"
                                     "quit\n")
                          .arg(dir, artifacts(), home_.path()));
    EXPECT_SCRIPT_OK(r);
    // The .DAT and .IDX files go in pairs, and one lost file is enough to end a later start, as
    // the test that removes note.IDX shows.
    for (const char* base : {"res", "tasks", "donetask", "status", "config", "mail", "note"})
        for (const char* ext : {".DAT", ".IDX"})
            EXPECT_TRUE(QFileInfo(dir + "/" + base + ext).isFile()) << base << ext;
    for (const char* sub : {"OBJ", "OBJ/CB", "MAIL"}) EXPECT_TRUE(QFileInfo(dir + "/" + sub).isDir());

    const QString text = ini();
    // With the section name in the match, the new calendar has to be the first entry under it, not
    // just present somewhere in the file.
    EXPECT_TRUE(text.contains("[SETUPS]\n" + dir + "=Team Calendar\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("PATH=" + dir + " (Team Calendar)\nUSERNAME=\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("SHOW=3")) << text.toStdString();
    // No VIEW was stored: the Week view is the default.
    EXPECT_TRUE(text.contains("VIEW=2"))
        << text.toStdString();
    for (int i = 0; i < 13; ++i) EXPECT_TRUE(text.contains(QString("Color%1=").arg(i)));
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(text.contains(QString("Font%1=").arg(i)));
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(text.contains(QString("\nF%1=").arg(i)));

    // The calendar record and the setup user with its config record.
    RecordingPrompter boxes;
    // Collects message boxes raised while this process reads the calendar itself, so that the test
    // can check below that there were none. It is given the address of boxes and must not outlive
    // it.
    ScopedPrompter scoped(&boxes);
    RecordStore store;
    ASSERT_EQ(store.store_init(34, 34, 4), 0);
    // The records are read through a store of the test's own after the script has ended, so they
    // must have reached the disk and not just the program's memory.
    std::optional<CalendarRecord> cal = read_calendar_record(store, dir.toStdString());
    ASSERT_TRUE(cal);
    EXPECT_EQ(cal->name, "Team Calendar");
    // The expected date is a constant, so the check holds on whatever day the test runs.
    EXPECT_EQ(cal->created_on, (CalDate{12, 5, 1993}));
    const CalendarDb db{store, dir.toStdString()};
    std::string login, description;
    // The name typed in QuickSetup becomes the description of the setup user, the same text that
    // the window title shows, while the login stays empty.
    ASSERT_TRUE(names_of(db, kSetupUserId, &login, &description));
    EXPECT_EQ(login, "");
    EXPECT_EQ(description, "Ann Example");
    UserConfigRecord config;
    EXPECT_TRUE(read_config(db, kSetupUserId, config));
    EXPECT_TRUE(boxes.shown().empty());

    // The next start opens the calendar at once, maximised.
    r = run("expect VARNOLA title VARNOLA FOR WINDOWS (Ann Example)\nquit\n");
    EXPECT_SCRIPT_OK(r);
    // The output reports this dialog when it opens, so its number must not appear if the start
    // went straight to the calendar.
    EXPECT_FALSE(r.out.contains("2058"));
}

// The flags start at 28672, which is 0x7000. Commands 1545 and 1547 together take away 0x6000 and
// leave 0x1000, or 4096. The value is checked in the stored config record and again in the next
// start, so a failure in saving can be told from one in loading.
TEST_F(StartupTest, TheBarsComeBackAsTheUserLeftThem) {
    const std::string dir = (home_.path() + "/cal").toStdString();
    ASSERT_TRUE(make_calendar(home_, dir));
    ScriptRun r = run("expect VARNOLA displayFlags 28672\nrun 1545\nrun 1547\nquit\n");
    EXPECT_SCRIPT_OK(r);
    RecordingPrompter boxes;
    ScopedPrompter scoped(&boxes);
    RecordStore store;
    ASSERT_EQ(store.store_init(34, 34, 4), 0);
    UserConfigRecord config;
    ASSERT_TRUE(read_config(CalendarDb{store, dir}, kSetupUserId, config));
    EXPECT_EQ(config.display_flags, 0x1000);  // menu bar only, control bar floating
    r = run("expect VARNOLA displayFlags 4096\nexpect TopControlsWnd visible false\nquit\n");
    EXPECT_SCRIPT_OK(r);
}

TEST_F(StartupTest, CancelOnNoCalendarEndsTheRunAndWritesNothing) {
    ScriptRun r = run("wait-open 2058\nclick 2058/2\n");
    // Cancel is an ordinary end here and gives 0. When a current calendar's files are missing, the
    // same Cancel ends with another code, as the test with the unmounted share checks.
    EXPECT_EQ(r.exit_code, 0) << r.out.toStdString();
    // The first start seeded the installer's settings; Cancel added nothing to them.
    EXPECT_EQ(ini().toStdString(), installed_settings_text());
}

// One lost file means a damaged calendar: PATH is removed so that the next start asks for a
// calendar instead of stopping again, while the [SETUPS] list stays. With the unmounted share
// below, PATH is kept.
TEST_F(StartupTest, ACalendarLackingAFileEndsTheStartAndForgetsIt) {
    const std::string dir = (home_.path() + "/cal").toStdString();
    ASSERT_TRUE(make_calendar(home_, dir));
    ASSERT_TRUE(QFile::remove(QString::fromStdString(dir) + "/note.IDX"));
    // The doubled backslash leaves \n as two characters in the script, because a real line break
    // would end the command. The output spells the message the same way.
    ScriptRun r = run("expect-message Database file " + QString::fromStdString(dir) +
                      "/note.IDX missing.\\nPlease re-setup Varnola.\n");
    EXPECT_NE(r.exit_code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("message \"VARNOLA\": Database file " + QString::fromStdString(dir) +
                               "/note.IDX missing.\\nPlease re-setup Varnola."))
        << r.out.toStdString();
    EXPECT_FALSE(ini().contains("CURRENT PATH")) << ini().toStdString();
    // Also shows that the settings file could be read, since an unreadable one would satisfy the
    // check above.
    EXPECT_TRUE(ini().contains("[SETUPS]"));

    r = run("wait-open 2058\nclick 2058/2\n");
    EXPECT_EQ(r.exit_code, 0) << r.out.toStdString();
}

TEST_F(StartupTest, AnUnmountedCalendarKeepsItsPathAndOffersAnother) {
    // A directory that holds none of the files may be a network share that is not mounted.
    const QString dir = home_.path() + "/share";
    // The program hasn't run in this home yet, so the settings folder has to be made before the
    // file can be written by hand.
    QDir().mkpath(testing::settings_dir(home_));
    QFile f(ini_path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("[CURRENT PATH]\nPATH=" + dir + " (Shared)\n").toUtf8());
    // Closing flushes the text to disk before the program starts and reads it.
    f.close();
    // The message, then "No Calendar !": Cancel ends the start and keeps the PATH.
    ScriptRun r = run("answer ok\nwait-open 2058\nclick 2058/2\n");
    EXPECT_NE(r.exit_code, 0);
    EXPECT_TRUE(r.out.contains("Database file " + dir + "/tasks.DAT missing.")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("2058 is open")) << r.out.toStdString();
    EXPECT_TRUE(ini().contains("PATH=" + dir + " (Shared)"));
    // QuickSetup there sets up another calendar and the run goes on with it.
    const QString other = home_.path() + "/other";
    // PATH still names the share, so the message comes first again. Ctrl+A selects the prefilled
    // directory so that the typed one replaces it.
    r = run(QStringLiteral("answer ok\n"
                           "wait-open 2058\n"
                           "click 2058/1206\n"
                           "wait-open 2007\n"
                           "key Ctrl+A 851\n"
                           "type 851 %1\n"
                           "type 853 Ann\n"
                           "click 2007/1\n"
                           "wait-open VARNOLA\n"
                           "expect VARNOLA title VARNOLA FOR WINDOWS (Ann)\n"
                           "quit\n")
                .arg(other));
    EXPECT_SCRIPT_OK(r);
    // No calendar name was typed, so the brackets are stored empty.
    EXPECT_TRUE(ini().contains("PATH=" + other + " ()")) << ini().toStdString();
}

TEST_F(StartupTest, AttachRecordsTheCalendarUnderItsDirectory) {
    const std::string dir = (home_.path() + "/team cal").toStdString();
    ASSERT_TRUE(make_calendar(home_, dir, "Bob", "Team"));
    {
        // make_calendar leaves its calendar current, and a start would open it at once. Dropping
        // this section brings up 2058, while the [SETUPS] entry stays and gives list 1202 its one
        // row.
        Profile p(system_file_io(), ini_path().toStdString());
        ASSERT_EQ(p.delete_section("CURRENT PATH"), 0);
    }
    const QString qdir = QString::fromStdString(dir);
    // A row in list 1202 is the directory, a tab and the name in brackets, and the script spells
    // the tab as \t. The search dialog 2049 is opened and cancelled on the way, which must leave
    // the list usable.
    ScriptRun r = run(QStringLiteral("wait-open 2058\n"
                                     "click 2058/1207\n"
                                     "wait-open 2046\n"
                                     "screenshot 2046 %1/dialog_2046.png\n"
                                     "expect 1202 count 1\n"
                                     "click 2046/1208\n"
                                     "wait-open 2049\n"
                                     "screenshot 2049 %1/dialog_2049.png\n"
                                     "click 2049/2\n"
                                     "wait-closed 2049\n"
                                     "select 1202 %2\\t(Team)\n"
                                     "click 2046/1\n"
                                     "wait-open VARNOLA\n"
                                     "expect VARNOLA title VARNOLA FOR WINDOWS (Bob)\n"
                                     "quit\n")
                          .arg(artifacts(), qdir));
    EXPECT_SCRIPT_OK(r);
    // Attach stores the directory as its own name, so the entry becomes dir=dir in place of Team.
    // PATH is then the bare directory: the newline in the next check rules out brackets after it.
    EXPECT_TRUE(ini().contains(qdir + "=" + qdir + "\n")) << ini().toStdString();
    EXPECT_TRUE(ini().contains("PATH=" + qdir + "\n")) << ini().toStdString();
    // The next start reads the directory, blanks and all, back from PATH.
    r = run("expect VARNOLA title VARNOLA FOR WINDOWS (Bob)\nquit\n");
    EXPECT_SCRIPT_OK(r);
}

TEST_F(StartupTest, SetCalendarDropsAListedDirectoryThatLostAFile) {
    const std::string a = (home_.path() + "/a").toStdString();
    const std::string b = (home_.path() + "/b").toStdString();
    // The calendar made last is the current one, so b comes first. That leaves a open while b,
    // which is only listed, loses a file.
    ASSERT_TRUE(make_calendar(home_, b, "Bob", "B"));
    ASSERT_TRUE(make_calendar(home_, a, "Ann", "A"));  // current
    ASSERT_TRUE(QFile::remove(QString::fromStdString(b) + "/mail.IDX"));
    // The missing file comes to light only when b is chosen and Ok is clicked. The count going
    // from 2 to 1 shows that the row leaves the open dialog, which stays up until Cancel.
    ScriptRun r = run(QStringLiteral("run 1525\n"
                                     "wait-open 2018\n"
                                     "screenshot 2018 %1/dialog_2018.png\n"
                                     "expect 615 count 2\n"
                                     "select 615 %2 (B)\n"
                                     "answer ok\n"
                                     "click 2018/1\n"
                                     "expect-message %2 is not a valid calendar !\n"
                                     "expect 615 count 1\n"
                                     "click 2018/2\n"
                                     "quit\n")
                          .arg(artifacts(), QString::fromStdString(b)));
    EXPECT_SCRIPT_OK(r);
    // The equals sign makes this a search for b as a key in [SETUPS], so the entry has to be gone
    // from the file as well as from the dialog.
    EXPECT_FALSE(ini().contains(QString::fromStdString(b) + "=")) << ini().toStdString();
}

TEST_F(StartupTest, SetCalendarSwitchesToAnotherCalendar) {
    const std::string a = (home_.path() + "/a").toStdString();
    const std::string b = (home_.path() + "/b").toStdString();
    ASSERT_TRUE(make_calendar(home_, b, "Bob", "B"));
    ASSERT_TRUE(make_calendar(home_, a, "Ann", "A"));
    // The title shows the user of the open calendar, so the change from Ann to Bob shows that the
    // records of b were loaded and not just that PATH was rewritten.
    ScriptRun r = run(QStringLiteral("expect VARNOLA title VARNOLA FOR WINDOWS (Ann)\n"
                                     "run 1525\n"
                                     "wait-open 2018\n"
                                     "select 615 %1 (B)\n"
                                     "click 2018/1\n"
                                     "wait-closed 2018\n"
                                     "expect VARNOLA title VARNOLA FOR WINDOWS (Bob)\n"
                                     "quit\n")
                          .arg(QString::fromStdString(b)));
    EXPECT_SCRIPT_OK(r);
    EXPECT_TRUE(ini().contains("PATH=" + QString::fromStdString(b) + " (B)\n")) << ini().toStdString();
}

// Ants and Bees differ from the users' names, so the check can tell the calendar's name from the
// user's. It is made before and after the switch to catch a message that is built once and never
// renewed.
TEST_F(StartupTest, TheWelcomeNamesTheCalendarChosenWithSetCalendar) {
    const std::string a = (home_.path() + "/a").toStdString();
    const std::string b = (home_.path() + "/b").toStdString();
    ASSERT_TRUE(make_calendar(home_, b, "Bob", "Bees"));
    ASSERT_TRUE(make_calendar(home_, a, "Ann", "Ants"));
    ScriptRun r = run(
        QStringLiteral("expect StatusWnd message Welcome to Varnola. You are using the calendar - "
                       "Ants.\n"
                       "run 1525\n"
                       "wait-open 2018\n"
                       "select 615 %1 (Bees)\n"
                       "click 2018/1\n"
                       "wait-closed 2018\n"
                       "expect StatusWnd message Welcome to Varnola. You are using the calendar - "
                       "Bees.\n"
                       "quit\n")
            .arg(QString::fromStdString(b)));
    EXPECT_SCRIPT_OK(r);
}

TEST_F(StartupTest, QuickSetupRefusesARelativeDirectoryAndStaysOpen) {
    // The answer stands before the click because a message box is modal: the reply has to be
    // waiting when the click raises it. A relative path and an empty one are refused in the same
    // dialog, and the last clicks cancel first QuickSetup and then 2058.
    ScriptRun r = run(
        "wait-open 2058\n"
        "click 2058/1206\n"
        "wait-open 2007\n"
        "type 851 relative/dir\n"
        "answer ok\n"
        "click 2007/1\n"
        "expect-message Pathname for Calendar must be absolute. ( /Path ).\\nEg. /home/PDATA...\n"
        "expect 2007 visible true\n"
        "key Ctrl+A 851\n"
        "key Delete 851\n"
        "answer ok\n"
        "click 2007/1\n"
        "expect-message Invalid pathname.\n"
        "click 2007/2\n"
        "wait-open 2058\n"
        "click 2058/2\n");
    EXPECT_SCRIPT_OK(r);
    // The refusal has to come before a folder is made.
    EXPECT_FALSE(QFileInfo::exists(home_.path() + "/relative"));
}

// The first change leaves the old password blank, as the new calendar has none. The confirmation
// must match exactly, so SECRET doesn't confirm secret, while case is ignored in the old password,
// so SeCrEt passes. After the second change the password is next, and the wrong old one is
// refused.
TEST_F(StartupTest, PasswordChangeChecksTheConfirmationAndTheOldPassword) {
    ASSERT_TRUE(make_calendar(home_, (home_.path() + "/cal").toStdString()));
    ScriptRun r = run(QStringLiteral("run 1529\n"
                                     "wait-open 2020\n"
                                     "screenshot 2020 %1/dialog_2020.png\n"
                                     "type 110 secret\n"
                                     "type 113 SECRET\n"
                                     "answer ok\n"
                                     "click 2020/1\n"
                                     "expect-message The new password was not confirmed !\\nPlease retry.\n"
                                     "expect 2020 visible true\n"
                                     "key Ctrl+A 113\n"
                                     "type 113 secret\n"
                                     "answer ok\n"
                                     "click 2020/1\n"
                                     "expect-message Password changed.\n"
                                     // The old password typed in another case is accepted.
                                     "run 1529\n"
                                     "wait-open 2020\n"
                                     "type 107 SeCrEt\n"
                                     "type 110 next\n"
                                     "type 113 next\n"
                                     "answer ok\n"
                                     "click 2020/1\n"
                                     "expect-message Password changed.\n"
                                     "run 1529\n"
                                     "wait-open 2020\n"
                                     "type 107 wrong\n"
                                     "answer ok\n"
                                     "click 2020/1\n"
                                     "expect-message Password not changed !\n"
                                     "quit\n")
                          .arg(artifacts()));
    EXPECT_SCRIPT_OK(r);
}

TEST_F(StartupTest, AnEmbeddedStartAsksBeforeExitAndEnablesUpdate) {
    ASSERT_TRUE(make_calendar(home_, (home_.path() + "/cal").toStdString()));
    // An empty view file is a new object: the program's own calendar, shown embedded.
    const QString vel = home_.path() + "/new.vel";
    // The temporary QFile creates the file and closes it at the end of the statement, which leaves
    // it empty.
    QFile(vel).open(QIODevice::WriteOnly);
    ScriptRun r = run("expect 1523 enabled true\nanswer no\nquit\n", {"/Embedding", vel});
    EXPECT_SCRIPT_OK(r);
    EXPECT_TRUE(r.out.contains("Update and return OLE Object before exiting ?")) << r.out.toStdString();
    // The switch has the wrong case, so this is an ordinary start: command 1523 is disabled and
    // quitting asks nothing.
    r = run("expect 1523 enabled false\nquit\n", {"-EMBEDDING"});
    EXPECT_SCRIPT_OK(r);
    EXPECT_FALSE(r.out.contains("Update and return OLE Object"));
}

// The search runs in-process so that the filesystems it walks can be a test folder.
TEST(CalendarSearch, FindsCalendarsStoresThemAndCanBeCancelled) {
    // Qt needs an application object before a widget is built.
    testing_support::app();
    QTemporaryDir home;
    const std::string root = (home.path() + "/disk").toStdString();
    QDir().mkpath(QString::fromStdString(root + "/x"));
    ASSERT_TRUE(make_calendar(home, root + "/one", "Ann", "One"));
    ASSERT_TRUE(make_calendar(home, root + "/x/two", "Ann", "Two"));
    // make_calendar listed both calendars in the settings. Removing the file gives the dialog an
    // empty list, so the two rows seen later can come only from the search.
    QFile::remove(testing::settings_dir(home) + "/VARNOLA.INI");

    RecordingPrompter boxes;
    ScopedPrompter scoped(&boxes);
    RecordStore store;
    ASSERT_EQ(store.store_init(34, 34, 4), 0);
    Profile ini(system_file_io(), (testing::settings_dir(home) + "/VARNOLA.INI").toStdString());
    UserConfigRecord config;
    // The context holds plain pointers to the locals above, and the lambda refers to root, so they
    // all have to outlive the dialog. They do, as they are declared before it. Setting roots
    // limits the walk to the test folder.
    CalendarChoiceContext ctx;
    ctx.store = &store;
    ctx.varnola_ini = &ini;
    ctx.user_config = &config;
    ctx.roots = [&] { return std::vector<SearchRoot>{{root, "Fixed"}}; };

    UseCalendarListDialog dialog(ctx, false, nullptr);
    auto* list = dialog.findChild<QListWidget*>("1202");
    ASSERT_TRUE(list);
    EXPECT_EQ(dialog.findChild<QLabel*>("1204")->text().toStdString(),
              "No calendars are listed in the initialisation file");
    // Find: tick Store, choose the one filesystem, Ok.
    QTimer::singleShot(0, [&] {
        // The click on 1208 below blocks in this modal dialog, so the code that operates it is
        // queued beforehand and runs from the dialog's own event loop.
        QWidget* drives = QApplication::activeModalWidget();
        ASSERT_TRUE(drives && drives->objectName() == "2049");
        auto* dl = drives->findChild<QListWidget*>("1510");
        ASSERT_EQ(dl->count(), 1);
        EXPECT_EQ(dl->item(0)->text().toStdString(), root + "\t(Fixed)");
        drives->findChild<QAbstractButton*>("1209")->click();
        dl->item(0)->setSelected(true);
        drives->findChild<QAbstractButton*>("1")->click();
    });
    // Returns only when 2049 is closed and the search is over, so the results can be checked
    // straight away.
    dialog.findChild<QAbstractButton*>("1208")->click();
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(dialog.findChild<QLabel*>("1204")->text().toStdString(), "2 calendars found.");
    EXPECT_EQ(dialog.findChild<QLabel*>("1205")->text().toStdString(),
              "Select a calendar from the above list.");
    std::vector<CalendarEntry> listed = read_setups(ini.load());
    ASSERT_EQ(listed.size(), 2u);
    // The order in which the walk meets the folders isn't fixed, so the lengths are added instead
    // of comparing row by row: 3 + 3 = 6.
    EXPECT_EQ(listed[0].name.size() + listed[1].name.size(), 6u);  // "One" and "Two"

    // A search cancelled and confirmed stops at once and keeps what it found.
    boxes.answer(mb::kAnswerYes);
    int polls = 0;
    QTimer::singleShot(0, [&] {
        QWidget* drives = QApplication::activeModalWidget();
        ASSERT_TRUE(drives);
        drives->findChild<QListWidget*>("1510")->item(0)->setSelected(true);
        drives->findChild<QAbstractButton*>("1")->click();
        // Once the walk runs, Cancel asks it to stop.
        QTimer::singleShot(0, [&] {
            // Queued before the search starts, this runs when the search lets pending events
            // through. The count checked below shows that Cancel was clicked exactly once.
            ++polls;
            dialog.findChild<QAbstractButton*>("2")->click();
        });
    });
    dialog.findChild<QAbstractButton*>("1208")->click();
    EXPECT_EQ(polls, 1);
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.last().prompt.title, "Varnola - Warning");
    EXPECT_EQ(boxes.last().prompt.text, "Do you really want to abort Calendar search ?");
    // The first search left two rows, so fewer than two also means that the second search began
    // with an empty list. How many it found before stopping isn't fixed.
    EXPECT_LT(list->count(), 2);
    EXPECT_EQ(dialog.result(), 0);  // Cancel stopped the search, not the dialog
}

// The clean-up goes by what this run moved into the folder, not by what it finds there. Beside the
// moved object lie a foreign file, a link and a subfolder, and these must survive finish_slates.
TEST(ClipboardObjects, OnlyThisRunsRegularFilesOfTheFolderGo) {
    QTemporaryDir home;
    const QString cb = home.path() + "/OBJ/CB";
    QDir().mkpath(cb + "/sub");
    QFile(cb + "/a.obj").open(QIODevice::WriteOnly);  // another copy's, maybe still running
    QFile(home.path() + "/keep.txt").open(QIODevice::WriteOnly);
    // The link leads out of the folder; the clean-up must neither remove it nor follow it and
    // delete keep.txt.
    QFile::link(home.path() + "/keep.txt", cb + "/link");
    const std::string dir = home.path().toStdString();
    const std::string slate = create_empty_slate(dir);
    ASSERT_FALSE(slate.empty());
    // The result is a bare file name inside OBJ/CB, which is why the full path is put together
    // again for the check below.
    const std::string moved = move_slate_to_clipboard_folder(dir, slate);
    ASSERT_FALSE(moved.empty());
    finish_slates(dir);
    EXPECT_FALSE(QFileInfo::exists(cb + "/" + QString::fromStdString(moved)));
    EXPECT_TRUE(QFileInfo::exists(cb + "/a.obj"));
    EXPECT_TRUE(QFileInfo(cb + "/link").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(home.path() + "/keep.txt"));
    EXPECT_TRUE(QFileInfo(cb + "/sub").isDir());
}

}  // namespace
}  // namespace varnola

