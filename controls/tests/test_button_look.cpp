// Buttons as they look and as the keyboard works them: disabled text drawn grey, a focus
// mark on every kind of button that holds the focus, and the check button's keys.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "controls/cbutton_wnd.h"
#include "controls/look.h"
#include "controls/picture_button.h"
#include "qt_test_support.h"

namespace varnola {
namespace {

using testing_support::app;
using testing_support::save_grab;

class ButtonLook : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { app(); }
};

int count_pixels(const QImage& img, const QRect& area, const std::function<bool(QColor)>& is) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (is(img.pixelColor(x, y))) ++n;
    return n;
}

// Text is drawn smoothed: its darkest pixels tell its colour.
bool near_black(QColor c) { return std::max({c.red(), c.green(), c.blue()}) < 64; }
bool greyish(QColor c) {
    return c.red() >= 96 && c.red() <= 160 && c.red() == c.green() && c.green() == c.blue();
}
bool black(QColor c) { return c == kBlack; }

// A dialog of the program's look with a line edit (to hold the focus elsewhere) and one
// button made by `make`.
struct LookDialog {
    QDialog dialog;
    QLineEdit* edit;
    QWidget* button;
    explicit LookDialog(const std::function<QWidget*(QWidget*)>& make) {
        auto* lay = new QHBoxLayout(&dialog);
        edit = new QLineEdit(&dialog);
        button = make(&dialog);
        button->setMinimumSize(110, 24);
        lay->addWidget(edit);
        lay->addWidget(button);
        apply_program_look(&dialog);
        dialog.show();
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    QImage grab_button() { return button->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

TEST_F(ButtonLook, DisabledTextIsGreyInEveryKindOfButton) {
    struct Case {
        const char* name;
        std::function<QWidget*(QWidget*)> make;
    } cases[] = {
        {"push button", [](QWidget* p) { return new QPushButton("&Find", p); }},
        {"check box", [](QWidget* p) { return new QCheckBox("&Self", p); }},
        {"radio button", [](QWidget* p) { return new QRadioButton("Priority &A", p); }},
        {"picture check box",
         [](QWidget* p) {
             auto* b = new QCheckBox("Stri&keout", p);
             install_picture_button(b);
             return b;
         }},
        {"check button", [](QWidget* p) { return new CButtonWnd(989, "R&epeat...", p); }},
    };
    for (const Case& c : cases) {
        LookDialog d(c.make);
        const QImage on = d.grab_button();
        d.button->setEnabled(false);
        const QImage off = d.grab_button();
        save_grab(d.button, QStringLiteral("disabled_%1").arg(QString(c.name).replace(' ', '_')));
        // The caption's letters, away from the frames and the indicator (a check button's
        // square keeps its black frame).
        const QRect inside = on.rect().adjusted(3, 3, -3, -3);
        const QRect caption = qobject_cast<QPushButton*>(d.button)
                                  ? inside
                                  : inside.adjusted(on.height() + 3, 0, 0, 0);
        EXPECT_GT(count_pixels(on, caption, near_black), 10) << c.name;
        EXPECT_EQ(count_pixels(off, caption, near_black), 0)
            << c.name << ": black text when disabled";
        EXPECT_GT(count_pixels(off, caption, greyish), 10) << c.name;
        // Every colour group is the program's: no desktop colours in an inactive window.
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
            EXPECT_EQ(d.button->palette().color(g, QPalette::ButtonText), kBlack) << c.name;
    }
}

TEST_F(ButtonLook, EveryKindOfButtonShowsTheFocus) {
    struct Case {
        const char* name;
        std::function<QWidget*(QWidget*)> make;
    } cases[] = {
        {"push button", [](QWidget* p) { return new QPushButton("&Ok", p); }},
        {"check box", [](QWidget* p) { return new QCheckBox("&Resources", p); }},
        {"radio button", [](QWidget* p) { return new QRadioButton("&B", p); }},
        {"picture radio button",
         [](QWidget* p) {
             auto* b = new QRadioButton("&C", p);
             install_picture_button(b);
             return b;
         }},
        {"check button", [](QWidget* p) { return new CButtonWnd(992, "&Alarm...", p); }},
    };
    for (const Case& c : cases) {
        LookDialog d(c.make);
        d.edit->setFocus();
        QApplication::processEvents();
        const QImage without = d.grab_button();
        // Reached by Tab from the edit field, as a user would.
        QTest::keyClick(d.edit, Qt::Key_Tab);
        ASSERT_TRUE(d.button->hasFocus()) << c.name << " takes no Tab focus";
        const QImage with = d.grab_button();
        save_grab(d.button, QStringLiteral("focus_%1").arg(QString(c.name).replace(' ', '_')));
        const int black_without = count_pixels(without, without.rect(), black);
        const int black_with = count_pixels(with, with.rect(), black);
        EXPECT_GT(black_with, black_without + 8) << c.name << ": no focus mark";
        // Focus given by the program (a dialog opening on it) shows the mark too.
        d.edit->setFocus();
        d.button->setFocus(Qt::OtherFocusReason);
        EXPECT_EQ(d.grab_button(), with) << c.name;
    }
}

TEST_F(ButtonLook, CheckButtonKeys) {
    QDialog dialog;
    auto* lay = new QHBoxLayout(&dialog);
    auto* description = new QLineEdit(&dialog);
    auto* repeat = new CButtonWnd(989, "R&epeat...", &dialog);
    auto* alarm = new CButtonWnd(992, "&Alarm...", &dialog);
    lay->addWidget(description);
    lay->addWidget(repeat);
    lay->addWidget(alarm);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QSignalSpy repeat_commands(repeat, &CButtonWnd::command);
    QSignalSpy alarm_commands(alarm, &CButtonWnd::command);
    description->setFocus();

    // The access keys press the button parts from the description, which gets no letter.
    QTest::keyClick(description, Qt::Key_E, Qt::AltModifier);
    QTest::keyClick(description, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(description->text(), "");
    ASSERT_EQ(repeat_commands.size(), 1);
    EXPECT_EQ(repeat_commands[0][0].toInt(), 990);
    ASSERT_EQ(alarm_commands.size(), 1);
    EXPECT_EQ(alarm_commands[0][0].toInt(), 993);
    EXPECT_FALSE(repeat->is_checked());

    // Space on the focused control toggles its square.
    QTest::keyClick(description, Qt::Key_Tab);
    ASSERT_TRUE(repeat->hasFocus());
    QTest::keyClick(repeat, Qt::Key_Space);
    EXPECT_TRUE(repeat->is_checked());
    EXPECT_EQ(repeat_commands.last()[0].toInt(), 989);
    QTest::keyClick(repeat, Qt::Key_Space);
    EXPECT_FALSE(repeat->is_checked());

    // A hidden or disabled control's key does nothing.
    repeat_commands.clear();
    repeat->setEnabled(false);
    QTest::keyClick(description, Qt::Key_E, Qt::AltModifier);
    repeat->setEnabled(true);
    repeat->hide();
    QTest::keyClick(description, Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(repeat_commands.size(), 0);

    // A new caption brings its own key.
    alarm_commands.clear();
    alarm->set_caption("A&larm...");
    QTest::keyClick(description, Qt::Key_A, Qt::AltModifier);
    QTest::keyClick(description, Qt::Key_L, Qt::AltModifier);
    ASSERT_EQ(alarm_commands.size(), 1);
    EXPECT_EQ(alarm_commands[0][0].toInt(), 993);
}

}  // namespace
}  // namespace varnola
