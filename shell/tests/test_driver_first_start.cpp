// A first start without a settings file works as one after the installer: the installer's
// settings are written before they are read, so F1 opens help and the alarm box lists the
// installed tune; a settings folder that cannot be written still lets the program start.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "shell/first_start.h"
#include "shell/tests/driver_support.h"

namespace varnola {
namespace {

// Starts in an empty home, creates a calendar through the dialogs and, in that same run, uses two
// things that depend on the installed settings: the F1 key and the list of tunes. Settings written
// too late for this run would fail here, even if the file were right afterwards.
TEST(DriverFirstStart, TheInstallersSettingsAreThereFromTheFirstRun) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString dir = home.path() + "/cal";
    // Ctrl+A in field 851 selects what is already there, so the typed folder replaces it and is
    // not added to it.
    const testing::ScriptRun r = testing::run_script(
        QStringLiteral("wait-open 2058\n"
                       "click 2058/1206\n"
                       "wait-open 2007\n"
                       "key Ctrl+A 851\n"
                       "type 851 %1\n"
                       "type 858 Team\n"
                       "type 853 Ann Example\n"
                       "click 2007/1\n"
                       "wait-open VARNOLA\n"
                       "expect VARNOLA functionKeys 1519,0,0,0,0,0,0,0,0,0,0,0\n"
                       "key F1 VARNOLA\n"
                       "wait-open HelpViewer\n"
                       "key Ctrl+S VARNOLA\n"
                       "wait-open 2025\n"
                       "click 2025/992\n"
                       "wait-open 2022\n"
                       "texts 2022/1003\n"
                       "click 2022/2\n"
                       "wait-closed 2022\n"
                       "click 2025/2\n"
                       "wait-closed 2025\n"
                       "quit\n")
            .arg(dir),
        home);
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("HelpViewer is open")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("* Bond")) << r.out.toStdString();
    QFile ini(testing::settings_dir(home) + "/VARNOLA.INI");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(ini.readAll());
    EXPECT_TRUE(text.contains("[ALARMTUNES]\nBond=28/8,")) << text.toStdString();
    // Keys are numbered from zero in the file, so F0 is the F1 key, the first of the twelve values
    // expected above. The leading line break ties the match to the start of a line.
    EXPECT_TRUE(text.contains("\nF0=1519")) << text.toStdString();
}

TEST(DriverFirstStart, ASettingsFolderThatCannotBeWrittenStillStarts) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The settings folder would have to be made inside a plain file.
    QFile blocker(home.path() + "/config");
    // Opening for writing creates the empty file. A plain file in the folder's place blocks the
    // write even for root, whom permission bits would not stop.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The ok is queued first because the message comes before the dialog 2058 opens.
    const testing::ScriptRun r =
        testing::run_script("answer ok\nwait-open 2058\nclick 2058/2\n", home);
    EXPECT_EQ(r.exit_code, 0) << r.out.toStdString();
    const QString path = testing::settings_dir(home) + "/VARNOLA.INI";
    EXPECT_TRUE(
        r.out.contains(QStringLiteral("The settings file %1 could not be written (").arg(path)))
        << r.out.toStdString();
    EXPECT_FALSE(QFile::exists(path));
    // Nothing half-written beside it either.
    EXPECT_FALSE(QFile::exists(home.path() + "/config/varnola"));
}

// Calls the seeding function directly, without the program: twice on a file that exists, then once
// on one that does not.
TEST(FirstStart, ASettingsFileThatExistsIsNeverReplaced) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The empty file matters: it counts as existing too, so it must stay empty and not be taken
    // for a missing one.
    for (const QByteArray& existing : {QByteArray(), QByteArray("[VIEW]\nVIEW=3\n")}) {
        const QString path = home.path() + "/VARNOLA.INI";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(existing);
        // Closed so that the bytes are on disk before the Profile looks at the file; the same
        // QFile is opened again below to read them back.
        f.close();
        Profile ini(system_file_io(), path.toStdString());
        const SeedResult r = seed_settings_if_missing(ini);
        EXPECT_FALSE(r.seeded);
        // Leaving an existing file alone is a normal result, not an error.
        EXPECT_EQ(r.error, 0);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), existing);
        f.close();
    }
    // The folder new does not exist yet, so seeding has to create it along with the file.
    Profile fresh(system_file_io(), (home.path() + "/new/VARNOLA.INI").toStdString());
    EXPECT_TRUE(seed_settings_if_missing(fresh).seeded);
    // Loading and serializing again must give the installed text exactly, so nothing is lost or
    // reordered on the way through the file.
    EXPECT_EQ(fresh.load().serialize(), installed_settings_text());
}

}  // namespace
}  // namespace varnola
