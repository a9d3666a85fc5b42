// The work slate through the running program: "&WorkLink..." of a new Schedule, a link and
// a pasted file, Exit, Ok; what the calendar's OBJ folder and the tasks file then hold.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include "platform/tests/child_process.h"
#include "shell/tests/driver_support.h"
#include "shell/tests/store_dump.h"

namespace varnola {
namespace {

using testing::make_calendar;
using testing::run_script;

// The tasks file's only record.
QByteArray task_bytes(const QString& dir) {
    // An empty array stands for a file without records, so a caller can tell a stored Schedule
    // from a dropped one by its size. Further records would go unnoticed here.
    const std::vector<QByteArray> records = testing::dump_records(dir, "tasks");
    return records.empty() ? QByteArray() : records.front();
}

// A file that cannot be opened gives an empty array, so a missing file shows up as a failed size
// check in the caller.
QByteArray read_all(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

uint32_t u32(const QByteArray& b, int off) { return testing::u32_at(b, off); }

// The script's head for both tests. It ends with the slate window open and dialog 2025 not yet
// closed, so the caller's lines close the slate with menu 1554 first and then end the dialog with
// button 1 or 2. The description goes into a script line as it stands and must not hold a line
// break.
QString new_schedule(const QString& description) {
    return QStringLiteral(
               "key Ctrl+S\nwait-open 2025\ntype 2025/965 %1\nclick 2025/994\n"
               "wait-open OlePanelWnd\n")
        .arg(description);
}

TEST(DriverSlate, AWorkLinkOfANewScheduleKeepsALinkAndAPastedFile) {
    QTemporaryDir home;
    const QString dir = home.path() + "/cal";
    ASSERT_TRUE(make_calendar(home, dir.toStdString()));
    const QString linked = home.path() + "/budget.txt";
    const QString pasted = home.path() + "/minutes.txt";
    QFile(linked).open(QIODevice::WriteOnly);
    {
        // Both files are closed, and so flushed, at the end of this block, before the program
        // started below reads them.
        QFile f(pasted);
        f.open(QIODevice::WriteOnly);
        f.write("Minutes of the meeting\n");
        QFile list(home.path() + "/uris");
        list.open(QIODevice::WriteOnly);
        // The text/uri-list format wants an encoded URL and a CRLF after it.
        list.write(QUrl::fromLocalFile(pasted).toEncoded() + "\r\n");
    }
    const testing::ScriptRun r = run_script(new_schedule("Plan") + "answer-file " + linked +
                                                "\n"
                                                "click VEOLETOOL/904\n"
                                                "clipboard-set text/uri-list " +
                                                home.path() +
                                                "/uris\n"
                                                "click VEOLETOOL/905\n"
                                                "state OlePanelWnd\n"
                                                "screenshot OlePanelWnd slate_two_objects.png\n"
                                                "menu 1554\n"
                                                "wait-closed OlePanelWnd\n"
                                                "click 2025/1\n"
                                                "wait-closed 2025\n"
                                                "quit\n",
                                            home);
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    const QByteArray task = task_bytes(dir);
    // The fixed size makes offset 179 valid below; the slate's name is then read up to the first
    // zero byte, within the last 36 bytes.
    ASSERT_EQ(task.size(), 215) << r.out.toStdString();
    const QString slate = QString::fromLatin1(task.constData() + 179);
    ASSERT_FALSE(slate.isEmpty());
    const QByteArray s = read_all(dir + "/OBJ/" + slate);
    // A length of four bytes, a head of 136 and two entries of 148: 136 + 2 * 148 = 432, which the
    // length gives without counting itself.
    ASSERT_EQ(s.size(), 4 + 432);
    EXPECT_EQ(u32(s, 0), 432u);
    EXPECT_EQ(uint8_t(s[4]), 2);
    EXPECT_EQ(QString::fromLatin1(s.constData() + 8), slate) << "the slate's own name";
    // The entries start at 140 and 288; the second ends at 436, the file's size.
    const int first = 4 + 136, second = first + 148;
    EXPECT_EQ(uint8_t(s[first]) & 0x04, 0);
    EXPECT_EQ(uint8_t(s[second]) & 0x04, 0x04) << "the pasted object was selected last";
    const char* tags[] = {"CLILIB:LINKED", "CLILIB:EMBEDDED"};
    for (int i = 0; i < 2; ++i) {
        const int entry = first + 148 * i;
        const QString name = QString::fromLatin1(s.constData() + entry + 2);
        const QByteArray obj = read_all(dir + "/OBJ/" + name);
        // Guards the reads below: the length takes the first four bytes and the tag starts right
        // after them.
        ASSERT_GT(obj.size(), 4) << name.toStdString();
        EXPECT_EQ(u32(obj, 0), uint32_t(obj.size() - 4));
        EXPECT_EQ(u32(s, entry + 144), uint32_t(obj.size() - 4)) << "size as last read";
        // Built from a plain pointer, the array stops at the first zero byte, so the tag alone is
        // compared and not the rest of the object.
        EXPECT_EQ(QByteArray(obj.constData() + 4), QByteArray(tags[i]));
    }
    EXPECT_TRUE(read_all(dir + "/OBJ/" + QString::fromLatin1(s.constData() + second + 2))
                    .contains("Minutes of the meeting"))
        << "the pasted file's bytes are embedded";

    const testing::ChildRun listed =
        testing::run_child({VARNOLA_BUILD_DIR "/tools/varnola-store", "slate", dir.toStdString(),
                            slate.toStdString()});
    EXPECT_EQ(listed.status, 0);
    EXPECT_NE(listed.out.find("2 objects, L = 432"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("CLILIB:LINKED kind 1"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("CLILIB:EMBEDDED kind 2 text/plain \"minutes.txt\""),
              std::string::npos)
        << listed.out;
}

TEST(DriverSlate, CancelOfANewScheduleLeavesNoSlateBehind) {
    QTemporaryDir home;
    const QString dir = home.path() + "/cal";
    ASSERT_TRUE(make_calendar(home, dir.toStdString()));
    const testing::ScriptRun r = run_script(new_schedule("Dropped") +
                                                "menu 1554\nwait-closed OlePanelWnd\nclick 2025/2\n"
                                                "wait-closed 2025\nquit\n",
                                            home);
    // Asserted first, as a script that failed early could leave the same empty store.
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_TRUE(task_bytes(dir).isEmpty());
    // The list is also empty if the OBJ folder was not created at all; both outcomes pass.
    EXPECT_EQ(QDir(dir + "/OBJ").entryList(QDir::Files).size(), 0);
}

}  // namespace
}  // namespace varnola
