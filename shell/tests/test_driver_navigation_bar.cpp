// The floating navigation bar through the running program: a tool window of the main window
// that opens at its top right corner, comes back where it was after a restart (NAVBAR of
// section VARNOLA) and is fixed again, not lost, when it is closed.

#include <gtest/gtest.h>

#include <QFile>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/profile.h"
#include "shell/tests/driver_support.h"

namespace varnola {
namespace {

using testing::ScriptRun;

class DriverNavigationBar : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(testing::make_calendar(home, (home.path() + "/cal").toStdString()));
    }
    QString ini_path() const { return testing::settings_dir(home) + "/VARNOLA.INI"; }
    QString ini() const {
        QFile f(ini_path());
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    ScriptRun run(const QString& script) { return testing::run_script(script, home); }
    // The geometry the driver printed for the Nth `state` of a window, as a rectangle.
    static QRect geometry(const QString& out, int nth) {
        static const QRegularExpression re(R"(geometry=(-?\d+),(-?\d+) (\d+)x(\d+))");
        auto it = re.globalMatch(out);
        for (int i = 0; it.hasNext(); ++i) {
            const auto m = it.next();
            if (i == nth)
                return QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                             m.captured(4).toInt());
        }
        return {};
    }
    QTemporaryDir home;
};

TEST_F(DriverNavigationBar, FloatsAtTheCornerKeepsItsPlaceAcrossRestartsAndClosingFixesIt) {
    ScriptRun r =
        run("run 1547\n"
            "expect VcrToolWnd floating true\n"
            "state VARNOLA\n"
            "state VcrToolWnd\n"
            // Dragged 150 pixels down and 40 left by one of its buttons.
            "mouse press VcrToolWnd 60 10\n"
            "mouse move VcrToolWnd 20 160\n"
            "mouse release VcrToolWnd 20 160\n"
            "state VcrToolWnd\n"
            "quit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    const QRect main = geometry(r.out, 0), opened = geometry(r.out, 1), moved = geometry(r.out, 2);
    ASSERT_TRUE(main.isValid() && opened.isValid() && moved.isValid()) << r.out.toStdString();
    // At the top right corner: the right edges and the tops meet (within the frames).
    EXPECT_LE(std::abs(opened.right() - main.right()), 4) << r.out.toStdString();
    EXPECT_LE(std::abs(opened.top() - main.top()), 4) << r.out.toStdString();
    EXPECT_EQ(moved.topLeft() - opened.topLeft(), QPoint(-40, 150));
    EXPECT_TRUE(ini().contains(QRegularExpression(R"(\nNAVBAR=-?\d+,-?\d+\n)")))
        << ini().toStdString();

    // The next start floats the bar where it was left; closing it fixes it under the icons.
    r =
        run("state VcrToolWnd\n"
            "close VcrToolWnd\n"
            "sleep 50\n"
            "expect VcrToolWnd floating false\n"
            "expect VARNOLA displayFlags 28672\n"
            "quit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_EQ(geometry(r.out, 0), moved);
}

TEST_F(DriverNavigationBar, APlaceNoScreenShowsOrThatIsNoPlaceOpensAtTheCorner) {
    // Floating from the start on: the user's record keeps the bar floating.
    ScriptRun r = run("run 1547\nquit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    for (const char* stored : {"-30000,-30000", "12,abc", "300", ",5", "3,4,5"}) {
        Profile p(system_file_io(), ini_path().toStdString());
        ASSERT_EQ(p.write_string("VARNOLA", "NAVBAR", stored), 0);
        r = run("expect VcrToolWnd floating true\nstate VARNOLA\nstate VcrToolWnd\nquit\n");
        ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
        const QRect main = geometry(r.out, 0), bar = geometry(r.out, 1);
        EXPECT_LE(std::abs(bar.right() - main.right()), 4) << stored << "\n" << r.out.toStdString();
        EXPECT_LE(std::abs(bar.top() - main.top()), 4) << stored;
    }
}

}  // namespace
}  // namespace varnola
