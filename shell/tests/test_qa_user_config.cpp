// The current user's stored preferences survive what does not change them: a QuickSetup
// cancelled or made for another directory, and a start while another copy of the program
// holds the config file's lock.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/record_store.h"
#include "shell/tests/driver_support.h"
#include "store/resources.h"

namespace varnola {
namespace {

using testing::make_calendar;
using testing::run_script;
using testing::ScriptRun;

// Makes Saturday a working day (working week 0x01 instead of the default 0x41).
const QString kSaturdayWorks =
    "run 1528\n"
    "wait-open 5000\n"
    "click 5000/1321\n"
    "click 5000/1\n"
    "wait-closed 5000\n"
    "expect UserConfig workingWeek 1\n";

class QaUserConfig : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = (home_.path() + "/cal").toStdString();
        ASSERT_TRUE(make_calendar(home_, dir_));
        ScriptRun r = run_script(kSaturdayWorks, home_);
        ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    }
    // The working week stored for the setup user of the calendar.
    int stored_week() const {
        RecordStore store;
        if (store.store_init(34, 34, 4) != 0) return -1;
        UserConfigRecord rec;
        if (!read_config(CalendarDb{store, dir_}, kSetupUserId, rec)) return -1;
        return rec.working_week;
    }
    QTemporaryDir home_;
    std::string dir_;
};

TEST_F(QaUserConfig, QuickSetupCancelledOrForAnotherDirectoryKeepsThePreferences) {
    const QString other = home_.path() + "/other";
    const QString scripts[] = {
        "run 1675\nwait-open 2007\nclick 2007/2\nwait-closed 2007\n",
        "run 1675\nwait-open 2007\ntype 851 " + other + "\nclick 2007/1\nwait-closed 2007\n",
    };
    for (const QString& s : scripts) {
        ScriptRun r = run_script(s + "expect UserConfig workingWeek 1\n", home_);
        EXPECT_EQ(r.exit_code, 0) << r.out.toStdString();
        EXPECT_EQ(stored_week(), 0x01) << s.toStdString();
    }
}

// The start cannot read the record while another copy holds the config file's lock; the
// program goes on with the defaults, and its exit, after the lock is free again, must not
// store those defaults over the user's preferences.
TEST_F(QaUserConfig, AStartThatCouldNotReadThePreferencesDoesNotOverwriteThem) {
    QFile ini(testing::settings_dir(home_) + "/VARNOLA.INI");
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("[VARNOLA]\nLOCKTIMEOUT=3\n");
    ini.close();
    QProcess holder;
    holder.start(QStringLiteral(VARNOLA_BUILD_DIR "/tools/varnola-store"),
                 {"hold-lock", QString::fromStdString(dir_), "config", "4"});
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
    // The start waits 3 s for the lock and reports it; the exit write then waits for the
    // holder to let go. Were the program slow to start, the read would succeed and the
    // case would pass without testing anything, never fail.
    ScriptRun r = run_script(
        "answer ok\n"
        "wait-open VARNOLA\n",
        home_);
    holder.waitForFinished(20000);
    EXPECT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_EQ(stored_week(), 0x01) << r.out.toStdString();
}

}  // namespace
}  // namespace varnola
