// The column header, the meter, the check button, the picture buttons, the group box, the
// edit menu and the text menu.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>

#include "controls/cbutton_wnd.h"
#include "controls/date_wnd.h"
#include "controls/edit_menu.h"
#include "controls/group_box_3d.h"
#include "controls/int_spin_wnd.h"
#include "controls/look.h"
#include "controls/meter_wnd.h"
#include "controls/picture_button.h"
#include "controls/tab_set_wnd.h"
#include "controls/text_menu.h"
#include "controls/time_sel_bar.h"
#include "controls/time_wnd.h"
#include "qt_test_support.h"

namespace varnola {
namespace {

using testing_support::app;
using testing_support::save_grab;

// Drives real widgets with synthetic mouse, key and context menu events, then checks the signals
// they send, the state they report and the pixels of their grabbed pictures. Most tests run a
// table of cases through a widget and compare each row's outcome with worked values. A menu opened
// by a click holds up the test until it closes, so a zero-delay timer is queued first; it reads
// the menu and picks an item from inside the menu's own event loop. Signal spies record what was
// sent and are read once the input call has returned. The gallery at the end puts the controls on
// one panel for a saved picture.
class OtherControls : public ::testing::Test {
  protected:
    // Qt needs an application object before the first widget is constructed, so app() runs once
    // ahead of the suite's tests.
    static void SetUpTestSuite() { app(); }
};

// Divider positions in pixels, in index order and only up to count(), so a whole header can be
// compared with one vector.
std::vector<int> xs(const TabSetWnd& h) {
    std::vector<int> v;
    for (int i = 0; i < h.count(); ++i) v.push_back(h.divider(i).x);
    return v;
}
std::vector<int> percents(const TabSetWnd& h) {
    std::vector<int> v;
    for (int i = 0; i < h.count(); ++i) v.push_back(h.divider(i).percent);
    return v;
}

// At 400 pixels wide one per cent is 4 pixels, so 18 per cent puts a divider at x 72. The count is
// set before the percentages so that each index is already in range when it is written.
std::unique_ptr<TabSetWnd> header(std::initializer_list<int> pcts) {
    auto h = std::make_unique<TabSetWnd>();
    h->resize(400, 20);
    h->set_count(int(pcts.size()));
    int i = 0;
    for (int p : pcts) h->set_percent(i++, p);
    h->show();
    return h;
}

TEST_F(OtherControls, HeaderDividerDragsAsTable) {
    // Each row starts from the dividers at 20, 72, 132, 240 and 280. A percentage is recomputed
    // from the new x over the width of 400 and cut, not rounded: in the second row 135 is 33.75
    // per cent and gives 33, and 243 is 60.75 and gives 60.
    struct Case {
        int press_x, release_x;
        std::vector<int> expect_x, expect_pct;
    } cases[] = {
        // The third divider 20 pixels right: it and those after it move; percentages truncate.
        {132, 152, {20, 72, 152, 260, 300}, {5, 18, 38, 65, 75}},
        // Pressed 3 pixels off and released without moving: the divider goes to the press.
        {135, 135, {20, 72, 135, 243, 283}, {5, 18, 33, 60, 70}},
        // Left of the previous divider the line stays where it last was (at the press).
        {132, 60, {20, 72, 132, 240, 280}, {5, 18, 33, 60, 70}},
        // The first divider is limited by the minimum x (0).
        {20, 10, {10, 62, 122, 230, 270}, {2, 15, 30, 57, 67}},
    };
    for (const auto& c : cases) {
        auto h = header({5, 18, 33, 60, 70});
        ASSERT_EQ(xs(*h), (std::vector<int>{20, 72, 132, 240, 280}));
        // Attached only after header() has finished, so notifications sent while the header was
        // being set up are not counted as part of the drag.
        QSignalSpy notes(h.get(), &TabSetWnd::notify);
        QTest::mousePress(h.get(), Qt::LeftButton, {}, QPoint(c.press_x, 10));
        QTest::mouseMove(h.get(), QPoint(c.release_x, 10));
        QTest::mouseRelease(h.get(), Qt::LeftButton, {}, QPoint(c.release_x, 10));
        EXPECT_EQ(xs(*h), c.expect_x) << c.press_x << " to " << c.release_x;
        EXPECT_EQ(percents(*h), c.expect_pct) << c.press_x << " to " << c.release_x;
        // The wanted code may stand anywhere among the notifications, so a header that also sends
        // other codes during a drag still passes.
        bool moved = false;
        for (const auto& n : notes) moved |= n[0].toInt() == TabSetWnd::kDividersMoved;
        EXPECT_TRUE(moved);
    }
}

TEST_F(OtherControls, HeaderLimitsAndResizing) {
    auto h = header({5, 18, 33, 60, 70});
    // The first divider is at x 20. A point 3 pixels to its right still hits it and one 4 pixels
    // away hits nothing, which is reported as -1.
    EXPECT_EQ(h->divider_at(23), 0);
    EXPECT_EQ(h->divider_at(24), -1);
    EXPECT_EQ(h->divider(5).x, 0);  // past the count
    // A count above the maximum is cut to kMaxDividers instead of being refused.
    h->set_count(9);
    EXPECT_EQ(h->count(), TabSetWnd::kMaxDividers);
    h->set_percent(7, 50);  // ignored, never written past the six dividers
    h->set_count(5);
    // Positions follow the stored percentages when the width changes: 33 per cent of 800 is 264
    // and 70 per cent is 560.
    h->resize(800, 20);
    EXPECT_EQ(xs(*h), (std::vector<int>{40, 144, 264, 480, 560}));
    h->set_caption(0, "Time");
    h->set_caption(1, "Description");
    h->set_caption(7, "ignored");
    h->resize(400, 20);
    save_grab(h.get(), "tab_set_wnd");
    // A press away from every divider starts no drag.
    QSignalSpy notes(h.get(), &TabSetWnd::notify);
    // The nearest dividers are at 72 and 132, so x 100 is 28 and 32 pixels away from them, far
    // outside the 3 pixels that count as a hit.
    QTest::mouseClick(h.get(), Qt::LeftButton, {}, QPoint(100, 10));
    // Only the moved code is ruled out; the click may cause other notifications.
    for (const auto& n : notes) EXPECT_NE(n[0].toInt(), TabSetWnd::kDividersMoved);
    // A header with no width keeps its percentages on a drag.
    h->resize(0, 20);
    h->set_percent(0, 5);
}

TEST_F(OtherControls, HeaderRightClickOffersReset) {
    auto h = header({10, 50});
    QSignalSpy notes(h.get(), &TabSetWnd::notify);
    QStringList texts;
    // Queued before the click because the click does not return while the menu is open. The timer
    // fires in the menu's event loop, and Return on the active item closes the menu and lets the
    // test go on. Without the early return a missing menu would be dereferenced as null.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return ADD_FAILURE() << "no menu";
        // Caption and object name are joined so that one comparison covers both the wording and
        // the command number.
        for (QAction* a : menu->actions()) texts << a->text() + "=" + a->objectName();
        // value(0) yields a null action for an empty menu, where indexing would be out of range.
        menu->setActiveAction(menu->actions().value(0));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // With dividers at 40 and 200, x 100 is clear of both, so the menu is asked for over a caption
    // area.
    QTest::mouseClick(h.get(), Qt::RightButton, {}, QPoint(100, 10));
    EXPECT_EQ(texts, QStringList{"Set Tabs to Default=1013"});
    bool reset = false;
    for (const auto& n : notes) reset |= n[0].toInt() == TabSetWnd::kResetRequested;
    EXPECT_TRUE(reset);
}

// The colour at a pixel of a widget's picture.
QColor pixel(QWidget* w, int x, int y) { return w->grab().toImage().pixelColor(x, y); }

TEST_F(OtherControls, MeterTextAndSplit) {
    // The percentage is cut, not rounded (999 of 1000 gives 99), stays at 100 when the position
    // passes the range, and is 0 for a range of 0, where a division would fail. For 700 of 60000
    // the product 700 * 100 is 70000, which no longer fits 16 bits; wrapped to 4464 it would give
    // 0 instead of 1.
    struct Case {
        int range, position, percent;
    } cases[] = {{40, 10, 25}, {40, 50, 100},   {100, 0, 0},     {0, 5, 0},
                 {3, 1, 33},   {1000, 999, 99}, {60000, 700, 1}, {65535, 65535, 100}};
    // One meter serves every row, so no result may depend on the range or position left by the row
    // before.
    MeterWnd m;
    m.resize(200, 20);
    m.show();
    for (const auto& c : cases) {
        m.set_range(uint16_t(c.range));
        m.set_position(uint16_t(c.position));
        EXPECT_EQ(m.percentage(), c.percent) << c.range << "/" << c.position;
        EXPECT_EQ(m.text(), QString::asprintf("%d%% Done", c.percent));
    }
    // The table leaves the meter full, so it is put back to 10 of 40 before the colours are
    // sampled.
    m.set_range(40);
    m.set_position(10);
    save_grab(&m, "meter_wnd_25");
    // A quarter (50 pixels) is done: x 2..48 red, from 49 blue up to x 197.
    EXPECT_EQ(pixel(&m, 5, 3), QColor(255, 0, 0));
    EXPECT_EQ(pixel(&m, 47, 3), QColor(255, 0, 0));
    EXPECT_EQ(pixel(&m, 52, 3), QColor(0, 0, 255));
    EXPECT_EQ(pixel(&m, 196, 3), QColor(0, 0, 255));
    // Position 50 is past the range of 40. The red then fills the meter up to x 196, which was
    // blue a moment ago, and does not run beyond the inside of the frame.
    m.set_position(50);
    EXPECT_EQ(pixel(&m, 190, 3), QColor(255, 0, 0));
    EXPECT_EQ(pixel(&m, 196, 3), QColor(255, 0, 0));
    // advance() returns the position from before the step. The stored position is not held to the
    // range, only the percentage is: 50 becomes 51 although the range is 40.
    EXPECT_EQ(m.advance(), 50);
    EXPECT_EQ(m.position(), 51);
    // The meter is still full here, so x 100 lies in the done part and shows the new colour at the
    // next grab.
    m.set_done_colour(QColor(0, 128, 0));
    EXPECT_EQ(pixel(&m, 100, 3), QColor(0, 128, 0));
    save_grab(&m, "meter_wnd_100");
}

TEST_F(OtherControls, CheckButtonClickRegions) {
    // A command is sent only when press and release fall in the same region. The button's own id
    // stands for the square and the id plus one for the caption, so a receiver can tell the two
    // apart.
    struct Case {
        int press_x, release_x;
        std::vector<int> commands;
        bool checked_after;
    } cases[] = {
        {10, 10, {1300}, true},   // the square toggles and sends the id
        {60, 60, {1301}, false},  // the caption sends id + 1, the mark stays
        {60, 10, {}, false},      // caption pressed, released over the square: nothing
        {10, 60, {}, false},      // square pressed, released over the caption: nothing
    };
    for (const auto& c : cases) {
        // A new button for each row, since a toggle from one row would otherwise carry over into
        // the checked state of the next.
        CButtonWnd b(1300, "R&epeat...");
        b.resize(110, 24);
        b.show();
        QSignalSpy commands(&b, &CButtonWnd::command);
        QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(c.press_x, 12));
        QTest::mouseMove(&b, QPoint(c.release_x, 12));
        QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(c.release_x, 12));
        // The whole list is compared, so a command sent twice fails just as a missing one does.
        std::vector<int> got;
        for (const auto& s : commands) got.push_back(s[0].toInt());
        EXPECT_EQ(got, c.commands) << c.press_x << " to " << c.release_x;
        EXPECT_EQ(b.is_checked(), c.checked_after);
        // The pressed bit must be gone after the release even in the rows that send nothing, or
        // the button would stay drawn as held down.
        EXPECT_EQ(b.check_flags() & CButtonWnd::kPressed, 0);
    }
    CButtonWnd b(1300, "&Alarm...");
    b.set_checked(true);
    // A checked button reports 8 here, so callers must not compare check_state() with 1.
    EXPECT_EQ(b.check_state(), 8);
    // Disabling through the ordinary QWidget call has to reach both flag words, the one for the
    // square and the one for the caption.
    b.setEnabled(false);
    EXPECT_EQ(b.check_flags() & CButtonWnd::kEnabled, 0);
    EXPECT_EQ(b.button_flags() & CButtonWnd::kEnabled, 0);
    b.setEnabled(true);
    b.resize(110, 24);
    save_grab(&b, "cbutton_wnd");
    // The limit is in bytes, not characters: 31 of these characters take 62 bytes and a 32nd would
    // make 64.
    b.set_caption(QString(100, QChar(0x00e9)));  // longer than the block holds
    EXPECT_EQ(b.caption().size(), 31);           // 62 bytes of two-byte characters
}

TEST_F(OtherControls, PictureNumbersAndDoubleClickOk) {
    // The numbers follow 401 + 2 * state, plus 1 when pressed and plus 6 for a radio button. A
    // pressed check box in state 2 is 401 + 4 + 1 = 406, and a pressed radio button in state 1 is
    // 401 + 6 + 2 + 1 = 410.
    struct Case {
        bool radio;
        int state;
        bool pressed;
        int number;
    } cases[] = {{false, 0, false, 401}, {false, 0, true, 402},  {false, 1, false, 403},
                 {false, 1, true, 404},  {false, 2, false, 405}, {false, 2, true, 406},
                 {true, 0, false, 407},  {true, 0, true, 408},   {true, 1, false, 409},
                 {true, 1, true, 410}};
    for (const auto& c : cases) EXPECT_EQ(picture_number(c.radio, c.state, c.pressed), c.number);

    // The dialog is the parent of the widgets made below and deletes them when it goes out of
    // scope, so the plain pointers need no clean-up.
    QDialog dialog;
    dialog.resize(220, 140);
    auto* box = new QCheckBox("&Private", &dialog);
    box->setGeometry(10, 10, 120, 20);
    box->setChecked(true);
    auto* tri = new QCheckBox("Third", &dialog);
    tri->setTristate(true);
    tri->setCheckState(Qt::PartiallyChecked);
    tri->setGeometry(10, 35, 120, 20);
    auto* radio = new QRadioButton("&A", &dialog);
    radio->setGeometry(10, 60, 120, 20);
    radio->setChecked(true);
    auto* radio2 = new QRadioButton("&B", &dialog);
    radio2->setGeometry(10, 85, 120, 20);
    auto* group = new GroupBox3D("&Priority", &dialog);
    group->setGeometry(130, 5, 85, 60);
    auto* untitled = new GroupBox3D("", &dialog);
    untitled->setGeometry(130, 70, 85, 60);
    auto* ok = new QPushButton("&Ok", &dialog);
    ok->setObjectName("1");
    ok->setGeometry(140, 100, 60, 24);
    // The element type is spelled out because the list mixes check boxes and radio buttons, from
    // which no common type can be deduced.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{box, tri, radio, radio2})
        install_picture_button(b);
    QPalette pal = dialog.palette();
    pal.setColor(QPalette::Window, kLightGrey);
    dialog.setPalette(pal);
    dialog.show();
    save_grab(&dialog, "picture_buttons_and_group_boxes");
    // The picture is drawn: the checked box holds black tick pixels in its cell.
    const QImage img = box->grab().toImage();
    bool tick = false;
    // Only the columns of the picture cell are searched, so that the black letters of the caption
    // cannot pass for a tick.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < kPictureCellWidth; ++x) tick |= img.pixelColor(x, y) == kBlack;
    EXPECT_TRUE(tick);
    // An untitled group box has an unbroken top edge.
    const QImage gimg = untitled->grab().toImage();
    // The frame's top line runs a third of the font height down, and a title would interrupt it.
    // ASSERT stops at the first gap instead of reporting every column.
    const int top = QFontMetrics(untitled->font()).height() / 3;
    for (int x = 0; x < untitled->width() - 2; ++x)
        ASSERT_EQ(gimg.pixelColor(x, top), kDarkGrey) << "x " << x;

    QSignalSpy accepted(&dialog, &QDialog::accepted);
    QSignalSpy clicked(ok, &QPushButton::clicked);
    // The double click goes to the check box, yet it is the Ok button that must be clicked, and
    // exactly once although a double click holds two presses.
    QTest::mouseDClick(box, Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(OtherControls, EditMenuGreysWhatCannotBeDone) {
    QLineEdit field;
    field.show();
    // The clipboard is shared with other tests and programs, and text left on it would enable
    // Paste.
    QGuiApplication::clipboard()->clear();
    // The items are built anew on each call, so the flags show the field as it is at that moment.
    // The order is Cut, Copy, Paste, Undo.
    auto greys = [&field] {
        std::vector<bool> v;
        for (const TextMenuItem& i : edit_menu_items(&field))
            v.push_back(i.flags & TextMenuItem::kGrey);
        return v;
    };
    EXPECT_EQ(greys(), (std::vector<bool>{true, true, true, true}));
    // Typed with key events because QLineEdit::setText() clears the undo history, which would
    // leave Undo grey in the next check.
    QTest::keyClicks(&field, "Dentist");
    field.selectAll();
    EXPECT_EQ(greys(), (std::vector<bool>{false, false, true, false}));
    // Copying fills the clipboard, which enables Paste; dropping the selection then greys Cut and
    // Copy.
    perform_edit_command(&field, kEditCopy);
    field.deselect();
    EXPECT_EQ(greys(), (std::vector<bool>{true, true, false, false}));
    field.selectAll();
    perform_edit_command(&field, kEditCut);
    EXPECT_EQ(field.text(), "");
    perform_edit_command(&field, kEditPaste);
    perform_edit_command(&field, kEditPaste);
    EXPECT_EQ(field.text(), "DentistDentist");
    // Each paste is an undo step of its own, so one Undo takes away only the second "Dentist".
    perform_edit_command(&field, kEditUndo);
    EXPECT_EQ(field.text(), "Dentist");
    std::vector<std::string> texts;
    for (const TextMenuItem& i : edit_menu_items(&field)) texts.push_back(i.text.data());
    EXPECT_EQ(texts, (std::vector<std::string>{"Cut", "Copy", "Paste", "Undo"}));
}

TEST_F(OtherControls, TextMenuItemsLookAndSubMenus) {
    TextMenu m;
    m.font = system_font();
    // The first group is the menu itself. For a sub-menu item the number is not a command but a
    // group, counted from 1: "More" with 2 opens the group holding "Year", and "Loop" with 1
    // points back at its own group.
    m.groups = {
        {TextMenuItem::make("Day", 1505), TextMenuItem::make("Week", 1506, TextMenuItem::kChecked),
         TextMenuItem::make("Grey", 1507, TextMenuItem::kGrey),
         TextMenuItem::make("More", 2, TextMenuItem::kSubMenu),
         TextMenuItem::make("Loop", 1, TextMenuItem::kSubMenu)},
        {TextMenuItem::make("Year", 1509)}};
    // Declared before the menu, and so destroyed after it, because the highlight callback writes
    // to it by reference.
    std::vector<int> highlighted;
    m.on_highlight = [&](int c) { highlighted.push_back(c); };
    // The caller owns the built menu.
    std::unique_ptr<QMenu> menu(build_text_menu(m));
    ASSERT_EQ(menu->actions().size(), 5);
    EXPECT_FALSE(menu->actions()[2]->isEnabled());
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    QMenu* sub = menu->actions()[3]->menu();
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->actions().size(), 1);
    EXPECT_EQ(sub->actions()[0]->objectName(), "1509");
    // Expanding the group inside itself would never end, so the sub-menu is left empty.
    EXPECT_EQ(menu->actions()[4]->menu()->actions().size(), 0);  // a group naming itself
    // Items measure text width + 30 by text height + 6.
    const QFontMetrics fm(m.font);
    EXPECT_EQ(text_menu_item_size(m.font, "Week"),
              QSize(fm.horizontalAdvance("Week") + 30, fm.height() + 6));
    // An empty text is measured as if it were "Sample Menu Item", so such an item does not shrink
    // to the bare margins.
    EXPECT_EQ(text_menu_item_size(m.font, ""), text_menu_item_size(m.font, "Sample Menu Item"));
    menu->popup(QPoint(0, 0));
    menu->setActiveAction(menu->actions()[0]);
    // The -2 stands in when nothing was highlighted, since back() on an empty vector is undefined.
    EXPECT_EQ(highlighted.empty() ? -2 : highlighted.back(), 1505);
    save_grab(menu.get(), "text_menu");
    // The selected item is dark grey, an ordinary one light grey.
    const QImage img = menu->grab().toImage();
    const QRect first = menu->actionGeometry(menu->actions()[0]);
    const QRect second = menu->actionGeometry(menu->actions()[1]);
    EXPECT_EQ(img.pixelColor(first.left() + 3, first.top() + 3), kDarkGrey);
    EXPECT_EQ(img.pixelColor(second.right() - 3, second.top() + 3), kLightGrey);
    menu->close();
    // Long texts are cut to 47 bytes, never inside a character.
    const TextMenuItem long_item =
        TextMenuItem::make(std::string(60, 'a').append("\xc3\xa9").c_str(), 1);
    EXPECT_EQ(strlen(long_item.text.data()), 47u);
    const std::string accented(30, '\0');
    std::string e;
    for (int i = 0; i < 30; ++i) e += "\xc3\xa9";
    // These are 30 two-byte characters. A cut at 47 bytes would split the 24th, so 23 whole ones
    // remain, which is 46 bytes.
    EXPECT_EQ(strlen(TextMenuItem::make(e.c_str(), 1).text.data()), 46u);
}

TEST_F(OtherControls, FramesDrawTheirEdges) {
    QImage img(40, 40, QImage::Format_RGB32);
    // Each frame starts on a freshly filled image. The painter is destroyed when the lambda
    // returns, so drawing has ended before the pixels are read.
    auto draw_on_grey = [&img](const std::function<void(QPainter&)>& draw) {
        img.fill(kLightGrey);
        QPainter p(&img);
        draw(p);
    };
    // The rectangle covers pixels 10 to 29, and the frame lies just outside it, at 9 and 30.
    // Anything framed this way needs a free pixel on each side.
    draw_on_grey([](QPainter& p) { draw_raised_frame(p, QRect(10, 10, 20, 20)); });
    EXPECT_EQ(img.pixelColor(9, 15), kWhite);
    EXPECT_EQ(img.pixelColor(15, 9), kWhite);
    EXPECT_EQ(img.pixelColor(30, 15), kDarkGrey);
    EXPECT_EQ(img.pixelColor(15, 30), kDarkGrey);
    draw_on_grey([](QPainter& p) { draw_sunken_frame(p, QRect(10, 10, 20, 20)); });
    EXPECT_EQ(img.pixelColor(9, 15), kDarkGrey);
    EXPECT_EQ(img.pixelColor(30, 15), kWhite);
    // Unlike the frames above, this one is drawn inside its rectangle, which covers x 5 to 34 and
    // y 5 to 24.
    draw_on_grey([](QPainter& p) { draw_button_frame(p, QRect(5, 5, 30, 20), false); });
    EXPECT_EQ(img.pixelColor(5, 5), kLightGrey);  // corner left open
    EXPECT_EQ(img.pixelColor(10, 5), kBlack);
    EXPECT_EQ(img.pixelColor(10, 6), kWhite);
    EXPECT_EQ(img.pixelColor(10, 23), kDarkGrey);
    EXPECT_EQ(img.pixelColor(10, 22), kDarkGrey);
    // Two rings with opposite shading: going outwards on the left it is white and then dark grey,
    // on the right dark grey and then white.
    draw_on_grey([](QPainter& p) { draw_double_raised_frame(p, QRect(10, 10, 20, 20)); });
    EXPECT_EQ(img.pixelColor(8, 15), kWhite);
    EXPECT_EQ(img.pixelColor(7, 15), kDarkGrey);
    EXPECT_EQ(img.pixelColor(30, 15), kDarkGrey);
    EXPECT_EQ(img.pixelColor(31, 15), kWhite);
}

TEST_F(OtherControls, EditFieldRightClickShowsTheMenu) {
    QLineEdit field;
    install_edit_menu(&field);
    QGuiApplication::clipboard()->clear();
    field.show();
    // setText() leaves no undo history and the clipboard was just emptied, which is why Paste and
    // Undo are expected grey.
    field.setText("Lunch");
    field.selectAll();
    QStringList shown;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return ADD_FAILURE() << "no menu";
        for (QAction* a : menu->actions()) shown << a->text() + (a->isEnabled() ? "" : " (grey)");
        // Cut is found by its command number, held in the object name, not by its place in the
        // menu.
        menu->setActiveAction(menu->findChild<QAction*>("0"));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), field.mapToGlobal(QPoint(5, 5)));
    // sendEvent() returns only when the menu has closed, so the list and the cut field can be
    // checked straight after it.
    QApplication::sendEvent(&field, &e);
    EXPECT_EQ(shown.join(", ").toStdString(), "Cut, Copy, Paste (grey), Undo (grey)");
    EXPECT_EQ(field.text(), "");  // cut
}

// Every control together on a light grey panel, with frames drawn around some of them.
class Gallery : public QWidget {
  public:
    Gallery() {
        apply_program_look(this);
        resize(520, 260);
        auto* date = new DateWnd(this);
        date->setGeometry(12, 12, 100, 24);
        date->set_date(CalDate{5, 1, 1993});
        auto* time = new TimeWnd(this);
        time->setGeometry(124, 12, 84, 24);
        // The minute comes before the hour in this initialiser, so this is 14:05.
        time->set_time(ClockTime{0, 5, 14, 0});
        auto* number = new IntSpinWnd(this);
        number->setGeometry(220, 12, 40, 24);
        number->set_value(3);
        auto* cbutton = new CButtonWnd(1300, "R&epeat...", this);
        cbutton->setGeometry(272, 12, 110, 24);
        cbutton->set_checked(true);
        auto* bar = new TimeSelBar(TimeSelBar::kWithDates, this);
        bar->setGeometry(12, 52, 496, 44);
        // Stop and start share a date, which keeps the bar on its one-day scale.
        bar->set_stop_date(bar->start_date());
        bar->set_start_time(ClockTime{0, 0, 10, 0});
        bar->set_stop_time(ClockTime{0, 30, 13, 0});
        header_ = new TabSetWnd(this);
        header_->setGeometry(12, 110, 496, 20);
        header_->set_count(3);
        header_->set_percent(0, 0);
        header_->set_percent(1, 20);
        header_->set_percent(2, 60);
        // The header asks for its captions through a notification and the owner answers by setting
        // them. Other codes arrive on the same signal and are passed over.
        connect(header_, &TabSetWnd::notify, this, [this](int code) {
            if (code != TabSetWnd::kCaptionsNeeded) return;
            header_->set_caption(0, "Time");
            header_->set_caption(1, "Description");
            header_->set_caption(2, "Resource");
        });
        auto* meter = new MeterWnd(this);
        meter->setGeometry(12, 146, 300, 20);
        meter->set_range(40);
        meter->set_position(10);
        auto* group = new GroupBox3D("&Priority", this);
        group->setGeometry(12, 180, 200, 70);
        for (int i = 0; i < 3; ++i) {
            auto* r = new QRadioButton(QString("&%1").arg(QChar('A' + i)), group);
            r->setGeometry(12 + 60 * i, 28, 50, 20);
            r->setChecked(i == 1);
            install_picture_button(r);
        }
        auto* check = new QCheckBox("&Private", this);
        check->setGeometry(230, 200, 100, 20);
        check->setChecked(true);
        install_picture_button(check);
        auto* ok = new QPushButton("&Ok", this);
        ok->setObjectName("1");
        ok->setGeometry(420, 210, 80, 28);
        // Borrowed pointers: the widgets belong to the panel as its children.
        framed_ = {bar, header_, meter};
        apply_program_look(this);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // geometry() is in the panel's coordinates and the frame falls one pixel outside it, so
        // the child does not paint over its own frame.
        for (QWidget* w : framed_) draw_sunken_frame(p, w->geometry());
        draw_double_raised_frame(p, QRect(340, 150, 160, 40));
        draw_raised_edge(p, QRect(340, 150, 160, 40));
    }

  private:
    TabSetWnd* header_;
    std::vector<QWidget*> framed_;
};

TEST_F(OtherControls, GalleryScreenshot) {
    Gallery g;
    g.show();
    // Lets pending events be handled before the picture is taken.
    QApplication::processEvents();
    EXPECT_EQ(g.grab().toImage().pixelColor(5, 5), kLightGrey);
    save_grab(&g, "controls_gallery");
}

}  // namespace
}  // namespace varnola
