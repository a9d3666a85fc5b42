// The main window in-process: its tables, the dispatcher, layout and the autostart entry.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include "controls/tests/qt_test_support.h"
#include "platform/messages.h"
#include "platform/prompter.h"
#include "shell/autostart.h"
#include "shell/commands.h"
#include "shell/help_context.h"
#include "shell/help_viewer.h"
#include "shell/icon_bar.h"
#include "shell/main_window.h"
#include "shell/status_line.h"
#include "store/system_clipboard.h"

namespace varnola {
namespace {

using testing_support::app;

// Fixture for the tests that need a real window; the tests of plain functions and of the help
// stack do without it.
class MainWindowTest : public ::testing::Test {
  protected:
    // Qt needs its application object before the first widget is built.
    void SetUp() override { app(); }

    // The window is shown at once because a child widget reports itself visible only while its
    // parents are shown, and several tests ask isVisible(). The caller owns the window, and it
    // goes with the test.
    std::unique_ptr<MainWindow> make(MainWindowContext ctx = {}) {
        auto w = std::make_unique<MainWindow>(std::move(ctx));
        w->show();
        return w;
    }
};

// The guards push on construction and pop when the block ends, the box before the dialog. The box
// uses 10 again, the same number as the base entry, so the value alone cannot tell whether both
// were popped; the depth of 1 at the end does.
TEST(HelpContextStack, PushPopResetAndCurrent) {
    HelpContextStack s;
    s.push(10);
    EXPECT_EQ(s.current(), 10);
    {
        HelpContextGuard dialog(s, 2056);
        EXPECT_EQ(s.current(), 2056);
        HelpContextGuard box(s, 10);
        EXPECT_EQ(s.current(), 10);
    }
    EXPECT_EQ(s.current(), 10);
    EXPECT_EQ(s.depth(), 1);
    // Menu selection: depth 0 and the menu's number in entry 0, read at depth 0.
    s.reset_to(3007);
    EXPECT_EQ(s.depth(), 0);
    EXPECT_EQ(s.current(), 3007);
    s.reset_to(1533);
    // Lowering the depth does not wipe entry 0: 1533 is still the current context afterwards.
    s.reset_depth();
    EXPECT_EQ(s.current(), 1533);
    s.pop();  // an empty stack stays empty
    EXPECT_EQ(s.depth(), 0);
}

// An entry is matched whole and without regard to case. Adding appends with a comma unless the
// list is empty, and keeps the spelling of an entry already there. Removing takes one comma along,
// so "clock.exe,Varnola,notes" becomes "clock.exe,notes".
TEST(RunList, AnswersChangeTheListAsGiven) {
    struct Case {
        const char* list;
        bool yes;
        const char* expected;
    } cases[] = {
        {"", true, "VARNOLA"},
        {"clock.exe", true, "clock.exe,VARNOLA"},
        {"clock.exe,varnola", true, "clock.exe,varnola"},  // already there, in any case
        {"clock.exe,Varnola,notes", false, "clock.exe,notes"},
        {"VARNOLA", false, ""},
        {"clock.exe", false, "clock.exe"},  // not there: left alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(updated_run_list(c.list, c.yes), QString(c.expected)) << c.list << " " << c.yes;
}

TEST(Autostart, EntryCreatedQuotedAndRemoved) {
    QTemporaryDir dir;
    // Set before the path is asked for, so that the entry is written to the temporary folder and
    // not among the user's own autostart entries.
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    const QString path = autostart_entry_path();
    EXPECT_EQ(path, dir.path() + "/autostart/varnola.desktop");
    QString error;
    ASSERT_TRUE(set_autostart_entry(true, "/opt/my apps/var\"nola", &error)) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    // The outer quotes keep the path with its space one argument. The quote inside it is escaped
    // twice, once for the quoted argument and once more for the string value of a desktop file, so
    // the file holds two backslashes before it.
    EXPECT_TRUE(text.contains("Exec=\"/opt/my apps/var\\\\\"nola\"\n")) << text.toStdString();
    f.close();
    ASSERT_TRUE(set_autostart_entry(false, QString(), &error));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(set_autostart_entry(false, QString(), &error));  // already gone
    qunsetenv("XDG_CONFIG_HOME");
}

// The text of a toggle tells what the next click would do, so it changes with the state: with just
// kFilterOthers set, 1649 offers to show the user's own data and 1650 to hide that of the others.
TEST(StatusHelp, TogglesAndViewsChooseTheirText) {
    StatusHelpState s;
    EXPECT_EQ(status_help_text(1533, s), "Select to hide the menu bar");
    s.menu_bar_shown = false;
    EXPECT_EQ(status_help_text(1533, s), "Select to show the menu bar");
    s.filter_bits = kFilterOthers;
    EXPECT_EQ(status_help_text(1649, s), "Select to show your Calendar data.");
    EXPECT_EQ(status_help_text(1650, s), "Select to hide other selected Resource's Calendar data");
    s.view_mode = 2;
    // 1588 steps a month back in the Week view and 1589 a week; 1590 and 1591 the other way.
    EXPECT_EQ(status_help_text(1588, s), "Click here to go to previous month.");
    EXPECT_EQ(status_help_text(1589, s), "Click here to go to previous week.");
    EXPECT_EQ(status_help_text(1590, s), "Click here to go to next week.");
    EXPECT_EQ(status_help_text(1591, s), "Click here to go to next month.");
    // The same command takes another text in another view: 1588 stepped back a month in view 2 and
    // steps back a year here.
    s.view_mode = 3;
    EXPECT_EQ(status_help_text(1588, s), "Click here to go to previous year.");
    EXPECT_EQ(status_help_text(1671, s), "");
    EXPECT_EQ(help_pointer_context(302), 6012);
    EXPECT_EQ(help_pointer_context(1533), 0);
}

TEST_F(MainWindowTest, MenuHoldsEveryItemAndEveryMenuContextHasAPage) {
    auto w = make();
    for (const MenuItemDef& item : menu_items()) {
        const int command = num(item.command);
        QAction* a = w->menu_action(command);
        // The table lists this item, but the window makes no action for it, so the checks below
        // would fail on a null pointer.
        if (item.command == Cmd::EMail) {
            EXPECT_EQ(a, nullptr);
            continue;
        }
        ASSERT_NE(a, nullptr) << command;
        EXPECT_EQ(a->objectName(), QString::number(command));
        EXPECT_EQ(a->text(), QString::fromLatin1(item.text));
        EXPECT_TRUE(HelpViewer::has_page(command)) << command;
    }
    // Help contexts that are not menu items need their pages too: single ones here, then the
    // ranges for the menus and the 6000 numbers.
    for (int context : {10, 11, 2056, 7000}) EXPECT_TRUE(HelpViewer::has_page(context)) << context;
    for (int context = 3000; context <= 3008; ++context) EXPECT_TRUE(HelpViewer::has_page(context));
    for (int context = 6001; context <= 6012; ++context) EXPECT_TRUE(HelpViewer::has_page(context));
    EXPECT_FALSE(w->menu_action(1523)->isEnabled());
    EXPECT_TRUE(w->menu_action(1533)->isChecked());
    EXPECT_EQ(w->findChild<QMenuBar*>("VelmoMenu")->actions().size(), 9);

    MainWindowContext embedded;
    embedded.embedded = true;
    // The temporary window lives until the end of the full expression, so the action is still
    // valid when it is asked.
    EXPECT_TRUE(make(embedded)->menu_action(1523)->isEnabled());
}

TEST_F(MainWindowTest, FunctionKeysRunTheirBindingsButNeverAnotherFunctionKey) {
    MainWindowContext ctx;
    // The twelve entries belong to commands 1700 to 1711 in order. The first two name each other,
    // which would run without end if a function key could start another; the fifth names 1711.
    // Zero is a key without a binding, so 1717, bound to 1702, is all that may run.
    ctx.function_keys = {1701, 1700, 1717, 0, 1711, 0, 0, 0, 0, 0, 0, 0};
    auto w = make(ctx);
    int cleanups = 0;
    w->set_command_handler(1717, [&] { ++cleanups; });
    w->set_command_handler(1701, [&] { ADD_FAILURE() << "function keys cannot be rewired"; });
    for (int command = 1700; command <= 1711; ++command) w->dispatch(command);
    EXPECT_EQ(cleanups, 1);
    w->dispatch(9999);  // a number without an entry is ignored
}

TEST_F(MainWindowTest, LayoutInPixels) {
    auto w = make();
    w->resize(800, 600);
    // Delivers the events posted by the resize, so that the geometry below is measured after the
    // layout has settled.
    QCoreApplication::sendPostedEvents();
    QWidget* client = w->centralWidget();
    ASSERT_NE(client, nullptr);
    const int h = client->height();
    EXPECT_EQ(w->status_line()->geometry(), QRect(0, h - 22, client->width(), 22));
    EXPECT_EQ(w->icon_bar()->geometry(), QRect(0, 0, client->width(), 50));
    QWidget* view = client->findChild<QWidget*>("ViewArea");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->geometry(), QRect(0, 50, client->width(), h - 22 - 50));

    auto* bar = new QWidget;
    bar->setFixedSize(120, 30);
    w->set_control_bar(bar);
    // Centred across the width, with a gap of 5 pixels above and below: 50 + 5 = 55 for its top,
    // and the view starts at 90.
    EXPECT_EQ(bar->geometry(), QRect((client->width() - 120) / 2, 55, 120, 30));
    EXPECT_EQ(view->geometry().top(), 50 + 5 + 30 + 5);
    w->dispatch(1547);  // floating: a window of its own, the view moves up
    EXPECT_TRUE(bar->isWindow());
    EXPECT_EQ(view->geometry().top(), 50);
    w->dispatch(1547);
    EXPECT_FALSE(bar->isWindow());
    EXPECT_EQ(bar->geometry().top(), 55);

    w->dispatch(1545);  // icon bar off: the view starts at the top
    EXPECT_FALSE(w->icon_bar()->isVisible());
    EXPECT_EQ(bar->geometry().top(), 5);
    // Turning the icon bar off clears 0x2000. BothBarsCannotBeTurnedOff shows 0x1000 going with
    // the menu bar, and the window below floats its control bar by leaving out 0x4000.
    EXPECT_EQ(w->display_flags(), 0x5000);

    // A bar given to a window whose control bar floats starts as a window of its own.
    MainWindowContext floating;
    floating.display_flags = 0x3000;
    auto w2 = make(floating);
    auto* bar2 = new QWidget;
    bar2->setFixedSize(120, 30);
    w2->set_control_bar(bar2);
    EXPECT_TRUE(bar2->isWindow());
    EXPECT_TRUE(bar2->isVisible());
}

// Buttons give way from the right, and each further one hidden moves the overflow button, 302,
// left by 40 pixels: 355, 315, 275, then 195 once 1514 and 1515 are gone as well. An overflow_x of
// -1 means that it is not shown.
TEST_F(MainWindowTest, OverflowReplacesButtonsThatDoNotFit) {
    auto w = make();
    IconBar* bar = w->icon_bar();
    struct Case {
        int width;
        std::vector<int> hidden;
        int overflow_x;
    } cases[] = {
        {395, {}, -1},
        {394, {1519}, 355},
        {355, {1519}, 355},
        {354, {1517, 1519}, 315},
        {314, {1516, 1517, 1519}, 275},
        {216, {1514, 1515, 1516, 1517, 1519}, 195},
        {600, {}, -1},
    };
    for (const Case& c : cases) {
        // One bar goes through all the widths, so the last case, 600 after 216, also checks that
        // hidden buttons come back when there is room.
        bar->resize(c.width, 50);
        EXPECT_EQ(bar->hidden_commands(), c.hidden) << c.width;
        EXPECT_EQ(bar->overflow_shown(), c.overflow_x >= 0) << c.width;
        if (c.overflow_x >= 0) {
            EXPECT_EQ(bar->findChild<QWidget*>("302")->geometry(), QRect(c.overflow_x, 5, 40, 40));
        }
    }
}

TEST_F(MainWindowTest, BothBarsCannotBeTurnedOff) {
    // Takes the message boxes in place of a user. It is declared before the scope that installs
    // it, so it outlives that scope.
    RecordingPrompter boxes;
    ScopedPrompter scope(&boxes);
    auto w = make();
    w->dispatch(1545);
    EXPECT_FALSE(w->icon_bar_shown());
    // With the icon bar gone, hiding the menu bar is refused: a warning appears and the flags stay
    // at 0x5000.
    w->dispatch(1533);
    EXPECT_TRUE(w->menu_bar_shown());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.last().prompt.text, "Cannot turn off both Menu and Control Icons !\n");
    EXPECT_EQ(boxes.last().prompt.title, "VARNOLA - Warning");
    EXPECT_EQ(w->display_flags(), 0x5000);
    // Once the icon bar is back, the same command is accepted.
    w->dispatch(1545);
    w->dispatch(1533);
    EXPECT_EQ(w->display_flags(), 0x6000);
    EXPECT_FALSE(w->findChild<QMenuBar*>("VelmoMenu")->isVisible());
    EXPECT_FALSE(w->menu_action(1533)->isChecked());
}

// Both bits start set. 1649 clears the user's own and leaves "Others", 1650 clears the other and
// leaves "None", and 1649 again sets its bit and gives "Self".
TEST_F(MainWindowTest, FilterTogglesFlipTheirBits) {
    auto w = make();
    w->dispatch(1649);
    EXPECT_EQ(w->filter_bits(), kFilterOthers);
    EXPECT_EQ(w->status_line()->filter_text(), "Others");
    w->dispatch(1650);
    EXPECT_EQ(w->status_line()->filter_text(), "None");
    EXPECT_FALSE(w->menu_action(1650)->isChecked());
    w->dispatch(1649);
    EXPECT_EQ(w->status_line()->filter_text(), "Self");
}

TEST_F(MainWindowTest, PasteOnlyWhileTheClipboardHoldsAnActivity) {
    auto w = make();
    QMenu* edit = w->menu_popup(1);
    QAction* paste = w->menu_action(1672);
    QApplication::clipboard()->setText("plain text");
    // The item's state is worked out as the menu opens, so the signal has to be sent again after
    // each change of the clipboard. It is emitted by hand, which spares the test a real popup.
    emit edit->aboutToShow();
    EXPECT_FALSE(paste->isEnabled());
    auto* data = new QMimeData;
    // The format decides, not the content: a single zero byte is enough to enable the item.
    data->setData(kActivityMimeType, QByteArray(1, '\0'));
    // The clipboard takes ownership of the data, so the test must not delete it.
    QApplication::clipboard()->setMimeData(data);
    emit edit->aboutToShow();
    EXPECT_TRUE(paste->isEnabled());
    // Opening a popup makes it the help context; an item's number replaces it.
    EXPECT_EQ(w->help_contexts().current(), 3001);
    emit edit->hovered(paste);
    EXPECT_EQ(w->help_contexts().current(), 1672);
    EXPECT_EQ(w->status_line()->message(), "Click to paste the current view from the clipboard");
    emit edit->aboutToHide();
    EXPECT_EQ(w->status_line()->message(), "");
}

// Stands in for the view container: records the messages it gets.
class RecordingContainer : public QWidget {
  public:
    std::vector<std::pair<int, int64_t>> got;
    // Keeps the message number and its first value and reports the event as handled; other events
    // take the usual widget path.
    bool event(QEvent* e) override {
        if (MessageEvent* m = as_message(e)) {
            got.emplace_back(m->message(), m->w());
            return true;
        }
        return QWidget::event(e);
    }
};

TEST_F(MainWindowTest, ViewCommandsAndFontChangesReachTheViewContainer) {
    auto w = make();
    auto* container = new RecordingContainer;
    w->set_view_container(container);
    w->dispatch(1506);  // the Week view is already shown
    w->dispatch(1507);
    w->dispatch(1510);
    send_message(w.get(), msg::kFontChanged, 4);
    w->dispatch(1650);  // a filter toggle reloads the views
    QCoreApplication::processEvents();
    // The font change was dispatched after the view commands but arrives first, because it is sent
    // directly while the others are posted and wait for processEvents(). 1506 leaves no entry, as
    // its view was already shown; 1507 and 1510 give views 3 and 6, and the filter toggle gives
    // the closing 1045.
    const std::vector<std::pair<int, int64_t>> expected = {
        {1224, 4}, {1044, 3}, {1044, 6}, {1045, 0}};
    EXPECT_EQ(container->got, expected);
}

TEST_F(MainWindowTest, TitleAndWelcome) {
    MainWindowContext ctx;
    ctx.user_name = "Anna";
    ctx.calendar_name = "Office";
    auto w = make(ctx);
    EXPECT_EQ(w->windowTitle(), "VARNOLA FOR WINDOWS (Anna)");
    EXPECT_EQ(w->status_line()->message(),
              "Welcome to Varnola. You are using the calendar - Office.");
    // An empty name drops the parentheses as well, not just the text between them.
    w->set_user_name("");
    EXPECT_EQ(w->windowTitle(), "VARNOLA FOR WINDOWS");
}

}  // namespace
}  // namespace varnola
