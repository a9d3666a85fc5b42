// An embedded run through the real program: a view file names the calendar, date and view;
// Update Object writes them back with the picture; the user's settings stay as they were;
// a view file that cannot be used ends the start with a message.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>

#include "ole/view_object.h"
#include "shell/tests/driver_support.h"

namespace varnola {
namespace {

using testing::make_calendar;
using testing::run_script;

// A file that cannot be opened reads as empty, which is why the size of the result is asserted
// before a byte in it is indexed.
QByteArray read_all(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The QFile is closed, and its buffer flushed, when the function returns, so the program started
// next sees the complete bytes.
void write_all(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// Encodes a view of the month around current. Day 28 is used as the last day because it exists in
// every month. The QByteArray copies the encoded bytes, so they outlive the local b.
QByteArray view_file(const std::string& dir, CalDate current, int view = 3) {
    ViewObjectData d;
    d.calendar_dir = dir;
    d.user_name = "Ann";
    d.current = current;
    d.first = {1, current.month, current.year};
    d.last = {28, current.month, current.year};
    d.view = view;
    const auto b = encode_view_object(d);
    return QByteArray(reinterpret_cast<const char*>(b->data()), qsizetype(b->size()));
}

TEST(DriverEmbedding, AViewFileShowsItsMonthAndUpdateWritesItBack) {
    QTemporaryDir home;
    const QString dir = home.path() + "/cal";
    ASSERT_TRUE(make_calendar(home, dir.toStdString()));
    const QString ini = testing::settings_dir(home) + "/VARNOLA.INI";
    const QByteArray ini_before = read_all(ini);
    const QString vel = home.path() + "/plan.vel";
    write_all(vel, view_file(dir.toStdString(), {10, 3, 1993}));

    // The first two lines prove that date and month come from the view file. The month is then
    // moved on before Update Object, so the bytes written back must differ from those read. The
    // queued No answers the question that quit raises.
    const testing::ScriptRun r = run_script(
        "expect CalendarsWnd currentDate 3/10/1993\n"
        "expect 230 shownMonth 3/1993\n"
        "state VARNOLA\n"
        "run 1590\n"
        "run 1523\n"
        "answer no\n"
        "quit\n",
        home, {"-Embedding", vel});
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("title=VarnolaCalendar - ")) << r.out.toStdString();
    const QByteArray back = read_all(vel);
    // A view file is exactly 158 bytes long; the next test has 157 and 159 refused.
    ASSERT_EQ(back.size(), 158);
    // Byte 145 holds the current date's month: 3 when the file was written, 4 after the step
    // forward.
    EXPECT_EQ(uint8_t(back[145]), 4) << "Next Month, then Update Object: April";
    EXPECT_TRUE(QFileInfo::exists(vel + ".svg"));
    EXPECT_TRUE(read_all(vel + ".svg").contains("April"));
    EXPECT_TRUE(r.out.contains("Update and return OLE Object before exiting ?"))
        << r.out.toStdString();
    EXPECT_EQ(read_all(ini).toStdString(), ini_before.toStdString())
        << "an embedded run leaves the user's settings alone";
}

TEST(DriverEmbedding, AViewFileThatCannotBeUsedEndsTheStartWithAMessage) {
    QTemporaryDir home;
    const QString dir = home.path() + "/cal";
    ASSERT_TRUE(make_calendar(home, dir.toStdString()));
    const QByteArray good = view_file(dir.toStdString(), {10, 3, 1993});
    // Works on a copy with one byte changed; good itself stays intact for the cases that follow.
    auto with = [&](int off, char v) {
        QByteArray b = good;
        b[off] = v;
        return b;
    };
    // Overwrites the 128 bytes of the path field and keeps the total length, so the missing
    // terminator is the one thing wrong.
    QByteArray no_nul = good;
    no_nul.replace(0, 128, QByteArray(128, 'a'));
    // Most cases break the format in a single place; the last one is well formed but names a
    // folder that holds no calendar.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"157 bytes", good.left(157)},
        {"159 bytes", good + '\0'},
        {"path without NUL", no_nul},
        {"month 13", with(145, 13)},
        {"view 0", with(156, 0)},
        {"view 9", with(156, 9)},
        {"not a calendar", view_file((home.path() + "/nowhere").toStdString(), {10, 3, 1993})},
    };
    for (const auto& [what, bytes] : cases) {
        const QString vel = home.path() + "/bad.vel";
        write_all(vel, bytes);
        // No quit is needed: the start itself has to end with exit code 1 once the message is
        // answered.
        const testing::ScriptRun r = run_script("answer ok\n", home, {"-Embedding", vel});
        EXPECT_EQ(r.exit_code, 1) << what << "\n" << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("The view file")) << what << "\n" << r.out.toStdString();
        EXPECT_EQ(read_all(vel), bytes) << what;
    }
    // A FIFO exists as a path but has no writer here, so a plain blocking open for reading would
    // hang the run instead of ending it.
    const QString fifo = home.path() + "/fifo.vel";
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0644), 0);
    const testing::ScriptRun r = run_script("answer ok\n", home, {"-Embedding", fifo});
    EXPECT_EQ(r.exit_code, 1) << r.out.toStdString();

    // "-Embedding" with no file is a normal start; "-EMBEDDING" is no option of ours.
    for (const char* option : {"-Embedding", "-EMBEDDING"}) {
        const testing::ScriptRun normal = run_script("state VARNOLA\nquit\n", home, {option});
        EXPECT_EQ(normal.exit_code, 0) << option << normal.out.toStdString();
        EXPECT_TRUE(normal.out.contains("title=VARNOLA FOR WINDOWS")) << normal.out.toStdString();
    }
}

}  // namespace
}  // namespace varnola
