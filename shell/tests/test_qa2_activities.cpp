// Activities made and edited through the running program as a user does it, checked against
// what the calendar files hold afterwards.

#include <gtest/gtest.h>

#include <QProcess>

#include "shell/tests/driver_support.h"

namespace varnola {
namespace {

using testing::make_calendar;
using testing::run_script;

// Types entries into a dialog of the running program, then reads the calendar back with the
// separate varnola-store tool, so the check rests on the files and not on the program's memory. If
// the tool gives no output, the text is empty and the contains checks fail.
QString dump_text(const QString& dir, const QString& set) {
    QProcess p;
    p.start(QStringLiteral(VARNOLA_BUILD_DIR "/tools/varnola-store"), {"dump", dir, set});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(QaActivities, ANoteOfSeveralLinesTypedIntoTheScheduleIsStored) {
    QTemporaryDir home;
    const QString dir = home.path() + "/cal";
    ASSERT_TRUE(make_calendar(home, dir.toStdString()));
    const testing::ScriptRun r = run_script(
        "key Ctrl+S\n"
        "wait-open 2025\n"
        "type 2025/965 Rent & rates\n"
        "type 2025/987 First line\\nSecond line\n"
        "click 2025/1\n"
        "wait-closed 2025\n"
        "quit\n",
        home);
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_TRUE(dump_text(dir, "tasks").contains("description   \"Rent & rates\"\n"));
    EXPECT_TRUE(dump_text(dir, "note").contains("text          \"First line\\nSecond line\"\n"))
        << dump_text(dir, "note").toStdString();
}

}  // namespace
}  // namespace varnola
