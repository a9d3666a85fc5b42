// The preference dialogs, the about box and the icon menus end to end: the real program run
// by `varnola --script`.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct ScriptRun {
    int exit_code = -1;
    QString out;
};

class PrefsDriverTest : public ::testing::Test {
  protected:
    ScriptRun run(const QString& script) {
        const QString path = home_.path() + "/script.txt";
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(script.toUtf8());
        f.close();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", home_.path() + "/config");
        env.insert("VARNOLA_CONFIG_DIR", home_.path() + "/config/varnola");
        env.insert("HOME", home_.path());
        env.insert("VARNOLA_NOW", "1993-05-12T09:44:59");
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VARNOLA_BUILD_DIR "/shell/varnola"), {"--script", path});
        ScriptRun r;
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            r.out = "(timed out)\n";
        }
        r.out += QString::fromUtf8(p.readAllStandardOutput());
        r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return r;
    }
    // The settings file as the run left it.
    QString varnola_ini() const {
        QFile f(home_.path() + "/config/varnola/VARNOLA.INI");
        if (!f.open(QIODevice::ReadOnly)) return QString();
        return QString::fromUtf8(f.readAll());
    }
    QTemporaryDir home_;
};

#define EXPECT_SCRIPT_OK(r) EXPECT_EQ((r).exit_code, 0) << (r).out.toStdString()

TEST_F(PrefsDriverTest, ConfigurationDialogStoresWeekTypesAndKeepsTheFlags) {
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
}

TEST_F(PrefsDriverTest, SpinnerMovesTheBandAndTypingDoesNot) {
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
    EXPECT_TRUE(ini.contains("Font6=Helvetica,20,0,700,0,0,255")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("Font5=Helvetica,12,0,400,0,0,0")) << ini.toStdString();
}

TEST_F(PrefsDriverTest, ColourFromTheFieldsIsWrittenAtExit) {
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
    const ScriptRun r =
        run("run 1535\n"
            "wait-open 2023\n"
            "expect VARNOLA helpContext 2023\n"
            "texts 2023\n"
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
    EXPECT_TRUE(r.out.contains("ViewMenu: Day View\n  ViewMenu: Week View\n"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Number of Users")) << r.out.toStdString();
}

}  // namespace
