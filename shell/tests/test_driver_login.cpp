// The login prompt through the running program: nothing is asked while the password is the
// empty one; once it is changed, every user set-up (the start, Login, Set Calendar) asks,
// a wrong password asks again, and Cancel leaves things as they were or ends the start.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/profile.h"
#include "platform/prompter.h"
#include "platform/record_store.h"
#include "shell/tests/driver_support.h"
#include "store/calendar_settings.h"
#include "store/resources.h"

namespace varnola {
namespace {

using testing::ScriptRun;

class DriverLogin : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        dir = (home.path() + "/cal").toStdString();
        ASSERT_TRUE(testing::make_calendar(home, dir));
        ASSERT_EQ(store.store_init(34, 34, 4), 0);
    }
    void set_password(const std::string& calendar, const std::string& old_password,
                      const std::string& password) {
        ASSERT_EQ(
            change_password(CalendarDb{store, calendar}, kSetupUserId, old_password, password),
            PasswordResult::Changed);
    }
    void make_current(const std::string& calendar, const std::string& name) {
        Profile p(system_file_io(), (testing::settings_dir(home) + "/VARNOLA.INI").toStdString());
        ASSERT_EQ(write_current_path(p, calendar, name, false), 0);
    }
    QString ini() const {
        QFile f(testing::settings_dir(home) + "/VARNOLA.INI");
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    QString artifacts() const { return qEnvironmentVariable("VARNOLA_ARTIFACTS", home.path()); }
    ScriptRun run(const QString& script) { return testing::run_script(script, home); }

    QTemporaryDir home;
    std::string dir;
    RecordingPrompter boxes;
    ScopedPrompter scoped{&boxes};
    RecordStore store{system_file_io(), StoreOptions{10000, false}};
};

TEST_F(DriverLogin, AfterAPasswordChangeEveryStartAsksUntilTheRightOneIsTyped) {
    // The empty password of a new calendar: the main window comes at once.
    ScriptRun r =
        run("expect VARNOLA visible true\n"
            "run 1529\n"
            "wait-open 2020\n"
            "type 110 Geheim\n"
            "type 113 Geheim\n"
            "answer ok\n"
            "click 2020/1\n"
            "expect-message Password changed.\n"
            "quit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("2640")) << r.out.toStdString();

    r = run(QStringLiteral("wait-open 2640\n"
                           "expect 2640 title Login\n"
                           "type 2641 Gehein\n"
                           // Hidden text: the driver, like the screen, shows stars only.
                           "expect 2641 text ******\n"
                           "screenshot 2640 %1/dialog_2640.png\n"
                           "answer ok\n"
                           "click 2640/1\n"
                           "expect-message The password is not correct !\\nPlease retry.\n"
                           "expect 2640 visible true\n"
                           "expect 2641 text \n"
                           // Typed in another case, folded before it is checked.
                           "type 2641 gEHEIM\n"
                           "click 2640/1\n"
                           "wait-closed 2640\n"
                           "expect VARNOLA title VARNOLA FOR WINDOWS (Ann Example)\n"
                           "quit\n")
                .arg(artifacts()));
    EXPECT_EQ(r.exit_code, 0) << r.out.toStdString();

    // Cancel ends the start before any window, and the settings stay as they were.
    const QString before = ini();
    r =
        run("wait-open 2640\n"
            "click 2640/2\n"
            "echo not reached\n");
    EXPECT_NE(r.exit_code, 0) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("not reached")) << r.out.toStdString();
    EXPECT_EQ(ini(), before);
}

TEST_F(DriverLogin, LoginAndSetCalendarAskAndCancelLeavesTheUserAndCalendarAsTheyWere) {
    // A second calendar with its own password, listed beside the first; the first stays
    // current.
    const std::string other = (home.path() + "/other").toStdString();
    ASSERT_TRUE(testing::make_calendar(home, other, "Bob Other", "Two"));
    make_current(dir, "Team");
    set_password(dir, "", "first");
    set_password(other, "", "second");
    uint32_t room = 0;
    ASSERT_EQ(add_resource(CalendarDb{store, dir}, "Room", kSetupUserId, &room),
              ResourceResult::Done);
    const QString with_room = QStringLiteral("0x40000005,0x%1").arg(room, 0, 16);
    const QString other_entry = QString::fromStdString(other) + " (Two)";
    ScriptRun r =
        run(QStringLiteral("wait-open 2640\n"
                           "type 2641 first\n"
                           "click 2640/1\n"
                           "wait-closed 2640\n"
                           "select-resources 0x%1\n"
                           "expect CalendarsWnd selectedResources %2\n"
                           // Login, cancelled: the selection the set-up would reset stays.
                           "run 1524\n"
                           "wait-open 2640\n"
                           "click 2640/2\n"
                           "wait-closed 2640\n"
                           "expect CalendarsWnd selectedResources %2\n"
                           // Login with a wrong, then the right password: the set-up runs.
                           "run 1524\n"
                           "wait-open 2640\n"
                           "type 2641 second\n"
                           "answer ok\n"
                           "click 2640/1\n"
                           "expect-message The password is not correct !\\nPlease retry.\n"
                           "type 2641 FIRST\n"
                           "click 2640/1\n"
                           "wait-closed 2640\n"
                           "expect CalendarsWnd selectedResources 0x40000005\n"
                           // Set Calendar to the other calendar, cancelled at its login.
                           "run 1525\n"
                           "wait-open 2018\n"
                           "select 615 %3\n"
                           "click 2018/1\n"
                           "wait-open 2640\n"
                           "click 2640/2\n"
                           "wait-closed 2640\n"
                           "expect VARNOLA title VARNOLA FOR WINDOWS (Ann Example)\n"
                           // And with its own password.
                           "run 1525\n"
                           "wait-open 2018\n"
                           "select 615 %3\n"
                           "click 2018/1\n"
                           "wait-open 2640\n"
                           "type 2641 second\n"
                           "click 2640/1\n"
                           "wait-closed 2640\n"
                           "expect VARNOLA title VARNOLA FOR WINDOWS (Bob Other)\n"
                           "quit\n")
                .arg(room, 0, 16)
                .arg(with_room, other_entry));
    EXPECT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_TRUE(ini().contains("PATH=" + QString::fromStdString(other) + " (Two)"))
        << ini().toStdString();
}

TEST_F(DriverLogin, AnEmbeddedStartAsksTooAndItsCancelEndsIt) {
    set_password(dir, "", "pw");
    // An empty view file is a new object: the program's own calendar, shown embedded.
    const QString vel = home.path() + "/new.vel";
    QFile(vel).open(QIODevice::WriteOnly);
    ScriptRun r = testing::run_script(
        "wait-open 2640\n"
        "type 2641 PW\n"
        "click 2640/1\n"
        "wait-closed 2640\n"
        "expect 1523 enabled true\n"
        "answer no\n"
        "quit\n",
        home, {"/Embedding", vel});
    EXPECT_EQ(r.exit_code, 0) << r.out.toStdString();
    r = testing::run_script("wait-open 2640\nclick 2640/2\necho not reached\n", home,
                            {"/Embedding", vel});
    EXPECT_NE(r.exit_code, 0) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("not reached"));
}

TEST_F(DriverLogin, SetCalendarCancelledAtTheLoginKeepsTheCurrentPath) {
    const std::string other = (home.path() + "/other").toStdString();
    ASSERT_TRUE(testing::make_calendar(home, other, "Bob Other", "Two"));
    make_current(dir, "Team");
    set_password(other, "", "second");
    const QString other_entry = QString::fromStdString(other) + " (Two)";
    // No password on the first calendar: nothing is asked at the start.
    ScriptRun r = run(QStringLiteral("run 1525\n"
                                     "wait-open 2018\n"
                                     "select 615 %1\n"
                                     "click 2018/1\n"
                                     "wait-open 2640\n"
                                     "click 2640/2\n"
                                     "wait-closed 2640\n"
                                     "quit\n")
                          .arg(other_entry));
    EXPECT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_TRUE(ini().contains("PATH=" + QString::fromStdString(dir) + " (Team)"))
        << ini().toStdString();
}

}  // namespace
}  // namespace varnola
