// The scrolling banner of the about box.

#include <gtest/gtest.h>

#include <QImage>

#include "controls/banner.h"
#include "controls/tests/qt_test_support.h"
#include "platform/messages.h"

namespace varnola {
namespace {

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
        ASSERT_GT(banner.offset(), -w - 4);
    }
}

TEST_F(BannerTest, MessagesSetAndGetACopyOfTheText) {
    BannerWnd banner;
    QString text = "authors";
    send_message(&banner, BannerWnd::kSetText, 0, 0, make_payload(text));
    text = "changed";
    MessageReply r = send_message_reply(&banner, BannerWnd::kGetText);
    ASSERT_NE(r.reply, nullptr);
    EXPECT_EQ(static_cast<ValuePayload<QString>*>(r.reply.get())->value, "authors");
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
    for (int i = 0; i < 70; ++i) banner.tick();
    const QImage img = banner.grab().toImage();
    bool dark = false;
    for (int x = 0; x < img.width() && !dark; ++x)
        for (int y = 5; y < img.height() && !dark; ++y) dark = img.pixelColor(x, y).value() < 100;
    EXPECT_TRUE(dark);
}

}  // namespace
}  // namespace varnola
