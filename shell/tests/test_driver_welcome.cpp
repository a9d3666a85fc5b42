// The status line's welcome names the calendar by its own record, also after Attach, whose
// entry in the settings file holds only the directory.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/profile.h"
#include "shell/tests/driver_support.h"
#include "store/calendar_settings.h"

namespace varnola {
namespace {

TEST(DriverWelcome, AfterAttachTheWelcomeNamesTheCalendarRecord) {
    QTemporaryDir home;
    const std::string dir = (home.path() + "/cal").toStdString();
    ASSERT_TRUE(testing::make_calendar(home, dir, "Ann Example", "Team Calendar"));
    // Listed, but not current: the start offers No Calendar, and Attach picks it.
    Profile ini(system_file_io(), (testing::settings_dir(home) + "/VARNOLA.INI").toStdString());
    ASSERT_EQ(delete_current_path(ini), 0);
    const QString welcome =
        "expect StatusWnd message Welcome to Varnola. You are using the calendar - Team "
        "Calendar.\n";
    testing::ScriptRun r = testing::run_script(QStringLiteral("wait-open 2058\n"
                                                              "click 2058/1207\n"
                                                              "wait-open 2046\n"
                                                              "select 1202 %1\\t(Team Calendar)\n"
                                                              "click 2046/1\n"
                                                              "wait-open VARNOLA\n")
                                                       .arg(QString::fromStdString(dir)) +
                                                   welcome + "quit\n",
                                               home);
    EXPECT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_TRUE(ini.load().get(ini::kCurrentPath, ini::kPath) == dir) << r.out.toStdString();
    // The next start reads the same calendar from its bare directory.
    r = testing::run_script(welcome + "quit\n", home);
    EXPECT_EQ(r.exit_code, 0) << r.out.toStdString();
}

}  // namespace
}  // namespace varnola
