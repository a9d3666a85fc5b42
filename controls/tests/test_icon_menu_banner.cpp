// The scrolling banner of the about box and the button-look menu items.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "controls/banner.h"
#include "controls/button_menu_item.h"
#include "controls/tests/qt_test_support.h"
#include "platform/messages.h"

namespace varnola {
namespace {

// Checks a banner that scrolls its text and a function that draws menu items to look like buttons.
// The banner is moved by calling tick() directly, with no timer to wait for, and is read back
// through its offset, its messages or a grabbed image. The menu items are painted into an image in
// memory, where chosen pixels and areas are compared with the expected colours. Both fixtures set
// up the application first, as widgets and text drawing need it.
class BannerTest : public ::testing::Test {
  protected:
    void SetUp() override { testing_support::app(); }
};

TEST_F(BannerTest, TextRunsLeftByTheStepAndWrapsWithoutAJump) {
    BannerWnd banner;
    banner.resize(200, 24);
    banner.set_text("* Varnola *   ");
    const int w = banner.text_width();
    ASSERT_GT(w, 10);
    EXPECT_EQ(banner.offset(), 0);
    banner.tick();
    EXPECT_EQ(banner.offset(), -1);
    // One tick is already done, so w - 1 more reach -w: for a width of 80, 79 ticks go from -1 to
    // -80.
    for (int i = 1; i < w; ++i) banner.tick();
    EXPECT_EQ(banner.offset(), -w);
    // The next tick starts the next copy where the first one was: -w + w - 1.
    banner.tick();
    EXPECT_EQ(banner.offset(), -1);

    send_message(&banner, BannerWnd::kSetStep, 4);
    EXPECT_EQ(send_message(&banner, BannerWnd::kGetStep), 4);
    for (int i = 0; i < 1000; ++i) {
        banner.tick();
        ASSERT_LE(banner.offset(), 0);
        // A step of 4 need not land on -w exactly, but may pass it by less than one step: from -w
        // + 1 it reaches -w - 3, still within the bound.
        ASSERT_GT(banner.offset(), -w - 4);
    }
}

TEST_F(BannerTest, MessagesSetAndGetACopyOfTheText) {
    BannerWnd banner;
    QString text = "authors";
    send_message(&banner, BannerWnd::kSetText, 0, 0, make_payload(text));
    // Changed after sending, so a banner still tied to the sender's string would give itself away
    // below.
    text = "changed";
    MessageReply r = send_message_reply(&banner, BannerWnd::kGetText);
    // Stops before a null reply is dereferenced; the cast that follows is unchecked and relies on
    // the payload holding a QString.
    ASSERT_NE(r.reply, nullptr);
    EXPECT_EQ(static_cast<ValuePayload<QString>*>(r.reply.get())->value, "authors");
    // The result is the length of the text: "authors" has 7 characters.
    EXPECT_EQ(r.result, 7);
    // No text, or an empty one, leaves none; ticks then only move the offset.
    send_message(&banner, BannerWnd::kSetText);
    EXPECT_TRUE(banner.text().isEmpty());
    EXPECT_EQ(banner.text_width(), 0);
    banner.tick();
    banner.resize(50, 20);
    const QImage blank = banner.grab().toImage();
    EXPECT_EQ(blank.pixelColor(10, 10), QColor(192, 192, 192));
}

TEST_F(BannerTest, TextLongerThanTheWindowIsDrawnInPart) {
    BannerWnd banner;
    banner.resize(60, 24);
    banner.set_text(QString(400, 'W'));
    ASSERT_GT(banner.text_width(), 60);
    // At the default step of 1 the text starts 70 pixels left of a window 60 wide, so whatever
    // shows comes from further along the text.
    for (int i = 0; i < 70; ++i) banner.tick();
    const QImage img = banner.grab().toImage();
    bool dark = false;
    // Looks for one dark pixel in any column, leaving out rows 0 to 4 so that a line along the top
    // cannot pass for text.
    for (int x = 0; x < img.width() && !dark; ++x)
        for (int y = 5; y < img.height() && !dark; ++y) dark = img.pixelColor(x, y).value() < 100;
    EXPECT_TRUE(dark);
}

}  // namespace
}  // namespace varnola

namespace varnola {
namespace {

class ButtonMenuItemTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testing_support::app(); }
    static QImage draw(bool selected, bool checked) {
        QImage img(120, 24, QImage::Format_RGB32);
        // Magenta is none of the colours looked for, so a pixel the drawing misses cannot match by
        // accident.
        img.fill(Qt::magenta);
        QPainter p(&img);
        draw_button_menu_item(p, img.rect(), "Week", selected, checked);
        return img;
    }
    // One exact match is enough, and blended edge shades do not count. QRect's right and bottom
    // are inclusive, hence <=: QRect(30, 3, 60, 18) covers x 30 to 89 and y 3 to 20.
    static bool has_colour(const QImage& img, const QRect& area, const QColor& c) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (img.pixelColor(x, y) == c) return true;
        return false;
    }
};

TEST_F(ButtonMenuItemTest, SelectedItemsArePressedAndOthersRaised) {
    struct Case {
        bool selected;
        QColor fill, text, top_left, bottom_right;
    };
    const QColor grey(192, 192, 192), dark(128, 128, 128);
    // The edges swap with the state: black above and left with white below and right looks sunken,
    // the reverse looks raised.
    const Case cases[] = {{true, dark, Qt::white, Qt::black, Qt::white},
                          {false, grey, Qt::black, Qt::white, Qt::black}};
    for (const Case& c : cases) {
        const QImage img = draw(c.selected, false);
        EXPECT_EQ(img.pixelColor(5, 5), c.fill);
        EXPECT_EQ(img.pixelColor(0, 10), c.top_left);
        EXPECT_EQ(img.pixelColor(60, 0), c.top_left);
        EXPECT_EQ(img.pixelColor(119, 10), c.bottom_right);
        EXPECT_EQ(img.pixelColor(60, 23), c.bottom_right);
        EXPECT_TRUE(has_colour(img, QRect(30, 3, 60, 18), c.text)) << c.selected;
        // Nothing of the text near the left edge, where a check mark would go.
        EXPECT_FALSE(has_colour(img, QRect(2, 2, 14, 20), c.text)) << c.selected;
    }
}

TEST_F(ButtonMenuItemTest, GreyItemsAreNeverPressedAndKeysAndArrowsSitAtTheRight) {
    QImage img(160, 24, QImage::Format_RGB32);
    QPainter p(&img);
    ButtonMenuItemState grey;
    grey.selected = true;  // the highlight passes over a grey item without pressing it
    grey.enabled = false;
    draw_button_menu_item(p, img.rect(), "Update Object...", grey);
    // The fill is that of a raised item, not the 128 grey of a pressed one, although selected is
    // set.
    EXPECT_EQ(img.pixelColor(5, 5), QColor(192, 192, 192));
    EXPECT_TRUE(has_colour(img, QRect(30, 3, 100, 18), QColor(128, 128, 128)));
    EXPECT_FALSE(has_colour(img, QRect(30, 3, 100, 18), Qt::black));

    ButtonMenuItemState keyed;
    keyed.shortcut = "Ctl+P";
    draw_button_menu_item(p, img.rect(), "Print...", keyed);
    EXPECT_TRUE(has_colour(img, QRect(125, 3, 28, 18), Qt::black));  // the key, at the right

    ButtonMenuItemState sub;
    sub.sub_menu = true;
    draw_button_menu_item(p, img.rect(), "Remote", sub);
    EXPECT_TRUE(has_colour(img, QRect(148, 8, 6, 8), Qt::black));  // the arrow
    // The previous item's key was drawn in this same image, partly in this area, so the new item
    // must also have painted over it.
    EXPECT_FALSE(has_colour(img, QRect(110, 3, 30, 18), Qt::black));
}

TEST_F(ButtonMenuItemTest, CheckedItemsShowTheirMark) {
    // The mark takes the label's colour, black when raised and white when pressed. Labels stay out
    // of this strip, so a match here comes from the mark.
    EXPECT_TRUE(has_colour(draw(false, true), QRect(2, 2, 14, 20), Qt::black));
    EXPECT_TRUE(has_colour(draw(true, true), QRect(4, 2, 14, 20), Qt::white));
}

}  // namespace
}  // namespace varnola
