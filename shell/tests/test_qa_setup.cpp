// First-start set-up with directories a new user might type: a trailing slash, a name that
// is new, and the overwrite question declined.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "shell/tests/driver_support.h"

namespace varnola {
namespace {

using testing::run_script;
using testing::ScriptRun;

QString read_all(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

// A new directory typed with a trailing slash is new: no overwrite question, and the
// calendar is recorded without the slash.
TEST(QaQuickSetup, ANewDirectoryWithATrailingSlashIsNotTakenForAnExistingOne) {
    QTemporaryDir home;
    const QString dir = home.path() + "/new/cal";
    ScriptRun r = run_script(
        "wait-open 2058\n"
        "click 2058/1206\n"
        "wait-open 2007\n"
        "type 851 " +
            dir +
            "/\n"
            "answer no\n"
            "click 2007/1\n"
            "wait-open VARNOLA\n",
        home);
    EXPECT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("already exists")) << r.out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir + "/res.DAT"));
    EXPECT_TRUE(
        read_all(testing::settings_dir(home) + "/VARNOLA.INI").contains("PATH=" + dir + " ()"));
}

// Directory, calendar and user names outside ASCII are typed, stored and shown whole.
TEST(QaQuickSetup, NamesOutsideAsciiAreKeptWhole) {
    QTemporaryDir home;
    const QString dir = home.path() + QString::fromUtf8("/Kalender-\u00e4\u00f6\u00fc");
    ScriptRun r =
        run_script(QString::fromUtf8("wait-open 2058\n"
                                     "click 2058/1206\n"
                                     "wait-open 2007\n"
                                     "type 851 ") +
                       dir +
                       QString::fromUtf8("\n"
                                         "type 858 \u00c9quipe\n"
                                         "type 853 Zo\u00eb \u65e5\u672c\n"
                                         "click 2007/1\n"
                                         "wait-open VARNOLA\n"
                                         "expect VARNOLA title VARNOLA FOR WINDOWS (Zo\u00eb "
                                         "\u65e5\u672c)\n"),
                   home);
    EXPECT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir + "/res.DAT"));
    EXPECT_TRUE(read_all(testing::settings_dir(home) + "/VARNOLA.INI")
                    .contains("PATH=" + dir + QString::fromUtf8(" (\u00c9quipe)")));
}

}  // namespace
}  // namespace varnola
