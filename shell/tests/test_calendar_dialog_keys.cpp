// The calendar dialogs from the keyboard: Tab in Search Drives goes in reading order, and F1
// in the dialogs that come before the main window asks for the dialog's own help page.

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "controls/tests/qt_test_support.h"
#include "platform/profile.h"
#include "platform/prompter.h"
#include "platform/record_store.h"
#include "shell/calendar_dialogs.h"
#include "store/user_config_record.h"

namespace varnola {
namespace {

class CalendarDialogKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        testing_support::app();
        ASSERT_TRUE(home.isValid());
        ASSERT_EQ(store.store_init(34, 34, 4), 0);
        ini = std::make_unique<Profile>(system_file_io(),
                                        (home.path() + "/VARNOLA.INI").toStdString());
        ctx.store = &store;
        ctx.varnola_ini = ini.get();
        ctx.user_config = &config;
        ctx.roots = [this] {
            return std::vector<SearchRoot>{{home.path().toStdString(), "Fixed"},
                                           {"/srv/share", "Remote"}};
        };
        ctx.show_help = [this](int context) { asked.push_back(context); };
    }

    QTemporaryDir home;
    RecordingPrompter boxes;
    ScopedPrompter scoped{&boxes};
    RecordStore store;
    std::unique_ptr<Profile> ini;
    UserConfigRecord config;
    CalendarChoiceContext ctx;
    std::vector<int> asked;
};

// The object names Tab visits from `first` round to it again.
std::vector<QString> tab_walk(QDialog& d, QWidget* first) {
    d.show();
    d.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
    first->setFocus();
    std::vector<QString> seen;
    for (int i = 0; i < 20; ++i) {
        QWidget* w = QApplication::focusWidget();
        if (!w || (i > 0 && w == first)) break;
        seen.push_back(w->objectName());
        QTest::keyClick(w, Qt::Key_Tab);
    }
    return seen;
}

TEST_F(CalendarDialogKeys, SearchDrivesTabsInReadingOrder) {
    SearchDrivesDialog d(ctx, false, nullptr);
    d.adjustSize();
    auto* list = d.findChild<QListWidget*>("1510");
    ASSERT_NE(list, nullptr);
    const std::vector<QString> walk = tab_walk(d, list);
    testing_support::save_grab(&d, "search_drives_2049");
    // The list, Ok, Cancel, Select All and "?" beside it from the top, Store below the list.
    EXPECT_EQ(walk, (std::vector<QString>{"1510", "1", "2", "1213", "10", "1209"}));
    // And that is the order on screen: each stop lies below the one before, or level with
    // it and to its right.
    for (size_t i = 1; i < walk.size(); ++i) {
        const QWidget* a = d.findChild<QWidget*>(walk[i - 1]);
        const QWidget* b = d.findChild<QWidget*>(walk[i]);
        ASSERT_TRUE(a && b);
        const QPoint pa = a->mapTo(&d, QPoint(0, 0)), pb = b->mapTo(&d, QPoint(0, 0));
        const bool level = std::abs(pa.y() - pb.y()) <= 4;
        EXPECT_TRUE(level ? pb.x() > pa.x() : pb.y() > pa.y())
            << walk[i - 1].toStdString() << " at " << pa.x() << "," << pa.y() << " then "
            << walk[i].toStdString() << " at " << pb.x() << "," << pb.y();
    }
}

// With no main window to answer it, F1 in any control of these dialogs asks for the
// dialog's page, as its "?" does; Shift+F1 and Ctrl+F1 are not F1.
TEST_F(CalendarDialogKeys, F1AsksForTheDialogsOwnPage) {
    struct Case {
        int number;
        std::function<std::unique_ptr<QDialog>()> make;
        QString control;  // where the focus is when F1 is pressed
    } cases[] = {
        {2049, [this] { return std::make_unique<SearchDrivesDialog>(ctx, false, nullptr); },
         "1510"},
        {2046, [this] { return std::make_unique<UseCalendarListDialog>(ctx, false, nullptr); },
         "1202"},
        {2007, [this] { return std::make_unique<QuickSetupDialog>(ctx, nullptr); }, "851"},
        {2058, [this] { return std::make_unique<NoCalendarDialog>(ctx, nullptr); }, "1207"},
    };
    for (const Case& c : cases) {
        asked.clear();
        std::unique_ptr<QDialog> d = c.make();
        d->show();
        QWidget* in = d->findChild<QWidget*>(c.control);
        ASSERT_NE(in, nullptr) << c.number;
        in->setFocus();
        QTest::keyClick(in, Qt::Key_F1, Qt::ShiftModifier);
        QTest::keyClick(in, Qt::Key_F1, Qt::ControlModifier);
        EXPECT_EQ(asked, std::vector<int>{}) << c.number;
        QTest::keyClick(in, Qt::Key_F1);
        EXPECT_EQ(asked, std::vector<int>{c.number}) << c.number;
        EXPECT_TRUE(d->isVisible()) << c.number;
    }
}

}  // namespace
}  // namespace varnola
