// The utilities popup of 1517: its items, grey while the program cannot run them, and where
// it drops: below the utilities button, or below the overflow button standing in for it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <cstring>

#include "controls/tests/qt_test_support.h"
#include "shell/commands.h"
#include "shell/icon_bar.h"
#include "shell/main_window.h"
#include "shell/utilities_menu.h"

namespace varnola {
namespace {

// Flattened form of a menu item for comparison: its text, its command and the grey bit alone. The
// text pointer is borrowed from the item, so a Shown is used only while the items it was made from
// live.
struct Shown {
    const char* text;
    int command;
    bool grey;
};

// Of the flags only kGrey survives here; other bits, such as kSubMenu, have to be checked on the
// item itself.
std::vector<Shown> shown(const std::vector<TextMenuItem>& items) {
    std::vector<Shown> out;
    for (const TextMenuItem& i : items)
        out.push_back({i.text.data(), i.command, bool(i.flags & TextMenuItem::kGrey)});
    return out;
}

void expect_items(const std::vector<TextMenuItem>& items, const std::vector<Shown>& expected) {
    const std::vector<Shown> got = shown(items);
    // The sizes are asserted first because the loop indexes both lists by one counter. A failed
    // ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_STREQ(got[i].text, expected[i].text) << i;
        EXPECT_EQ(got[i].command, expected[i].command) << expected[i].text;
        EXPECT_EQ(got[i].grey, expected[i].grey) << expected[i].text;
    }
}

TEST(UtilitiesMenu, CommandsTheProgramCannotRunAreGreyAndSoIsASubMenuOfOnlyThose) {
    // The program here runs the text export and the fonts dialog only.
    auto runs = [](int c) { return c == num(Cmd::Export) || c == num(Cmd::Fonts); };
    // Export sits in the "&Data" sub-menu, so that one runnable command keeps "&Data" black. None
    // of the three remote commands runs, so "&Remote" itself must come out grey.
    TextMenu menu = utilities_menu(runs, false);
    ASSERT_EQ(menu.groups.size(), 3u);
    expect_items(menu.groups[0], {{"&Data", 2, false},
                                  {"&Remote", 3, true},
                                  {"&Fonts...", 1555, false},
                                  {"&Colors...", 1556, true}});
    EXPECT_TRUE(menu.groups[0][0].flags & TextMenuItem::kSubMenu);
    expect_items(menu.groups[1], {{"&Export...", 1540, false},
                                  {"&Import...", 1541, true},
                                  {"Export i&Calendar...", 1740, true},
                                  {"Import iCa&lendar...", 1741, true},
                                  {"&Archive...", 1560, true},
                                  {"&Delete...", 1561, true}});
    expect_items(
        menu.groups[2],
        {{"&Create...", 1538, true}, {"&Update...", 1539, true}, {"Check-&outs...", 1750, true}});
    // Embedded, the object's update comes last.
    menu = utilities_menu([](int) { return true; }, true);
    // Four items without an object, five with one: the added item is at index 4.
    ASSERT_EQ(menu.groups[0].size(), 5u);
    EXPECT_STREQ(menu.groups[0][4].text.data(), "Update OLE Object");
    EXPECT_EQ(menu.groups[0][4].command, 1523);
    EXPECT_FALSE(menu.groups[0][4].flags & TextMenuItem::kGrey);
}

TEST(UtilitiesMenu, DropsBelowTheUtilitiesButtonOrTheOverflowButton) {
    testing_support::app();
    MainWindow w(MainWindowContext{});
    w.show();
    IconBar* bar = w.icon_bar();
    // The wide case comes back after the narrow one, so the popup must also return to its own
    // button once there is room again.
    struct Case {
        int width;
        const char* under;  // the button the popup drops below
    } cases[] = {{600, "1517"}, {354, "302"}, {600, "1517"}};
    for (const Case& c : cases) {
        w.resize(c.width, 400);
        bar->resize(c.width, IconBar::kHeight);
        QWidget* button = bar->findChild<QWidget*>(c.under);
        ASSERT_TRUE(button && button->isVisible()) << c.under;
        // Bottom left corner of the button in screen coordinates, the same system the popup's
        // position is read in.
        const QPoint expected = button->mapToGlobal(QPoint(0, button->height()));
        // Stays at (-1, -1) with no texts when no popup appears, so both expectations below then
        // fail.
        QPoint at(-1, -1);
        QStringList texts;
        // Queued before the dispatch, because the popup has to be read while it is open: the
        // callback runs from the event loop turning at that moment, notes position and texts, and
        // closes the popup so that the test can go on.
        QTimer::singleShot(0, [&] {
            if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                at = popup->pos();
                for (QAction* a : popup->actions()) texts << a->text();
                popup->close();
            }
        });
        w.dispatch(num(Cmd::Utilities));
        EXPECT_EQ(at, expected) << c.width;
        // Without an embedded object there is nothing to update.
        EXPECT_EQ(texts, QStringList({"&Data", "&Remote", "&Fonts...", "&Colors..."})) << c.width;
    }
}

}  // namespace
}  // namespace varnola
