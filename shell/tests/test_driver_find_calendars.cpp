// Find in the Use Calendar dialogs through the running program: the buttons stay disabled
// while the search runs, the dialog keeps its size however long the paths are, the default
// data folder is searched too, and the found lines show their two columns lined up.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>

#include "controls/tests/qt_test_support.h"
#include "platform/prompter.h"
#include "platform/record_store.h"
#include "shell/calendar_list_look.h"
#include "shell/tests/driver_support.h"
#include "store/calendar_set.h"

namespace varnola {
namespace {

using testing::ScriptRun;

class DriverFindCalendars : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_EQ(store.store_init(34, 34, 4), 0);
        data = home.path() + "/data/varnola";
        // The folder QuickSetup offers, one with a long path beside it, and enough folders
        // around them for the search to take a few steps.
        make(data + "/DATA");
        make(data + "/" +
             QString("a-long-folder-name-of-the-team-calendars ").repeated(3).trimmed() + "/cal");
        for (int i = 0; i < 30; ++i) QDir().mkpath(data + QStringLiteral("/fill/d%1/e").arg(i));
    }
    void make(const QString& dir) {
        QDir().mkpath(QFileInfo(dir).path());
        ASSERT_TRUE(create_calendar(store, dir.toStdString(), nullptr, false));
    }
    static QString geometry_of(const QString& out, int nth) {
        static const QRegularExpression re(R"(geometry=(-?\d+,-?\d+ \d+x\d+))");
        auto it = re.globalMatch(out);
        for (int i = 0; it.hasNext(); ++i) {
            const auto m = it.next();
            if (i == nth) return m.captured(1);
        }
        return {};
    }
    QTemporaryDir home;
    QString data;
    RecordingPrompter boxes;
    ScopedPrompter scoped{&boxes};
    RecordStore store{system_file_io(), StoreOptions{10000, false}};
};

TEST_F(DriverFindCalendars, AttachFindsTheDefaultFolderKeepsItsSizeAndItsButtonsWait) {
    // No drive chosen: only the default data folder is searched. A Cancel during the search
    // asks first; while it asks, the search and its disabled buttons are where they were.
    const ScriptRun r = testing::run_script(
        "wait-open 2058\n"
        "click 2058/1207\n"
        "wait-open 2046\n"
        "state 2046\n"
        "click 2046/1208\n"
        "wait-open 2049\n"
        "click 2049/1\n"
        "click 2046/2\n"
        "expect 2046/1 enabled false\n"
        "expect 2046/1206 enabled false\n"
        "expect 2046/1208 enabled false\n"
        "expect 2046/10 enabled false\n"
        "expect 2046/1205 text \n"
        "answer no\n"
        "sleep 500\n"
        "expect 1204 text 2 calendars found.\n"
        "expect 2046/1 enabled true\n"
        "expect 2046/1208 enabled true\n"
        "expect 1202 count 2\n"
        "texts 1202\n"
        "state 2046\n"
        "click 2046/2\n"
        "wait-open 2058\n"
        "click 2058/2\n",
        home);
    EXPECT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Do you really want to abort Calendar search ?"));
    // Searching a path longer than the dialog was wide did not widen it.
    EXPECT_EQ(geometry_of(r.out, 1), geometry_of(r.out, 0)) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(data + "/DATA\\t()")) << r.out.toStdString();
}

TEST(CalendarListLook, NamesLineUpInOneColumnAndLongLinesScrollSideways) {
    testing_support::app();
    QListWidget list;
    list.resize(200, 120);
    auto* columns = new TabStopDelegate(&list);
    const QFontMetrics fm(list.font());
    // Short directories: the names start at the first tab stop.
    list.addItems({"/a\t(One)", "/bb/cc\t(Two)"});
    columns->update_column();
    const int first_stop = fm.horizontalAdvance("X:XXXXXXXXXXXXXXXXX");
    EXPECT_GE(columns->column(), first_stop);
    EXPECT_LT(columns->column(), first_stop + 10);
    // A directory wider than the stop moves every name past it, together.
    const QString wide = "/" + QString("long-folder/").repeated(8) + "cal";
    list.addItem(wide + "\t(Three)");
    columns->update_column();
    EXPECT_GT(columns->column(), fm.horizontalAdvance(wide));
    QStyleOptionViewItem option;
    option.initFrom(&list);
    const int width = columns->sizeHint(option, list.model()->index(2, 0)).width();
    EXPECT_GE(width, columns->column() + fm.horizontalAdvance("(Three)"));
    list.show();
    QApplication::processEvents();
    EXPECT_GT(list.horizontalScrollBar()->maximum(), 0);
}

}  // namespace
}  // namespace varnola
