/*
 * Builds real message boxes and wait windows and checks their geometry, their answers and their
 * lifetime. Expected sizes are worked out from the box's own font through DialogUnits and
 * measure_message, so the checks follow whatever font the machine has. Answers are tested first on
 * a dialog driven directly, then through message_box and error_box_id, which reach the widgets by
 * way of the WidgetPrompter installed by a ScopedPrompter. Controls are found by their numeric id,
 * which is also their object name.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <string>

#include "controls/tests/qt_test_support.h"
#include "platform/prompter.h"
#include "platform/string_table.h"
#include "shell/dialog_units.h"
#include "shell/message_box.h"
#include "shell/wait_window.h"

namespace varnola {
namespace {

class Boxes : public ::testing::Test {
  protected:
    // Widgets and font metrics need a QApplication, so it is asked for once, before the first test
    // of the suite.
    static void SetUpTestSuite() {
        testing_support::app();
    }

    static Prompt prompt(const std::string& text, uint32_t flags, std::string title = "Title") {
        Prompt p;
        p.text = text;
        p.title = std::move(title);
        p.flags = flags;
        return p;
    }
    // An id is looked up as its decimal text, 1500 as "1500". The result is null when no
    // descendant of type T has that name, so an id that may be absent has to be asserted before
    // use.
    template <class T = QWidget>
    static T* child(QWidget* box, int id) {
        return box->findChild<T*>(QString::number(id));
    }
};

TEST_F(Boxes, OneLineMessageGivesANarrowBoxWithTheButtonCentred) {
    MessageBoxDialog box(nullptr, prompt("Password changed.", mb::kOk));
    DialogUnits du(box.font());
    QWidget* text = child(&box, ctl2048::kText);
    QPushButton* ok = child<QPushButton>(&box, 1500);
    ASSERT_TRUE(text && ok);

    // The field is the measured width plus a fifth in whole pixels: a text measured at 100 gives a
    // field of 120, and the box adds du.x(55) on the left and 10 pixels on the right.
    const int w = measure_message(box.font(), "Password changed.", du.x(153)).width();
    EXPECT_EQ(text->width(), w + w / 5);
    EXPECT_EQ(text->height(), QFontMetrics(box.font()).height());
    EXPECT_EQ(box.width(), du.x(55) + w + w / 5 + 10);
    EXPECT_LT(box.width(), du.x(55) + du.x(153)) << "narrower than the full field";
    // The halves are taken separately, which matters for odd widths: a box of 200 and a button of
    // 81 give 100 - 40 = 60, while halving the difference would give 59.
    EXPECT_EQ(ok->x(), box.width() / 2 - ok->width() / 2);
    EXPECT_EQ(ok->text(), "&Ok");
    // The box is not shown in this test, so isVisible() would be false for every child.
    // isVisibleTo() tells whether the child would appear once the box does.
    EXPECT_TRUE(ok->isVisibleTo(&box));
    EXPECT_FALSE(child(&box, 1501)->isVisibleTo(&box));
    EXPECT_FALSE(child(&box, 1502)->isVisibleTo(&box));
    EXPECT_FALSE(child(&box, ctl2048::kIcon)->isVisibleTo(&box)) << "flags 0: no icon";
    // The buttons move up by as much as the text is shorter than its field.
    const int s = du.y(67) - text->height();
    // A text as tall as the 67-unit field gives s = 0 and leaves the button at 98 units.
    EXPECT_EQ(ok->y(), du.y(98) - s);
    EXPECT_EQ(box.windowTitle(), "Title");
    EXPECT_EQ(box.objectName(), "2048");
}

// The text alone is narrower than two buttons, so here the buttons set the least width of the box.
// They stand 10 pixels apart around the middle: Yes ends 5 pixels left of it and No starts 5
// pixels right.
TEST_F(Boxes, AShortQuestionStillHoldsBothButtons) {
    MessageBoxDialog box(nullptr, prompt("Ok?", mb::kYesNo));
    QPushButton* yes = child<QPushButton>(&box, 1500);
    QPushButton* no = child<QPushButton>(&box, 1501);
    EXPECT_GT(yes->x(), 0);
    EXPECT_LT(no->x() + no->width(), box.width());
    EXPECT_EQ(yes->x() + yes->width(), box.width() / 2 - 5);
    EXPECT_EQ(no->x(), box.width() / 2 + 5);
}

TEST_F(Boxes, LongMessageWrapsWithinTheFieldAndTheBoxFollowsItsHeight) {
    std::string text;
    // Twelve copies of 52 characters make 624, enough to need more than four lines at the field's
    // width.
    for (int i = 0; i < 12; ++i) text += "The Schedule being deleted is a recurring Schedule. ";
    MessageBoxDialog small(nullptr, prompt("Short.", mb::kYesNo));
    MessageBoxDialog box(nullptr, prompt(text, mb::kYesNo | mb::kIconQuestion));
    DialogUnits du(box.font());
    QWidget* field = child(&box, ctl2048::kText);
    // Wrapping is done at du.x(153) and the extra fifth is added afterwards, so the field itself
    // may end up wider than du.x(153): 300 measured becomes 360.
    const QSize m = measure_message(box.font(), QString::fromStdString(text), du.x(153));
    EXPECT_LE(m.width(), du.x(153));
    EXPECT_GT(m.width(), du.x(153) * 3 / 4) << "wrapped lines fill the field";
    EXPECT_GT(m.height(), 4 * QFontMetrics(box.font()).height());
    EXPECT_EQ(field->width(), m.width() + m.width() / 5);
    EXPECT_EQ(box.width(), du.x(55) + field->width() + 10);
    // Height differs from the one-line box by exactly the difference in text height.
    EXPECT_EQ(box.height() - small.height(),
              field->height() - child(&small, ctl2048::kText)->height());

    QPushButton* yes = child<QPushButton>(&box, 1500);
    QPushButton* no = child<QPushButton>(&box, 1501);
    EXPECT_EQ(yes->text(), "&Yes");
    EXPECT_EQ(no->text(), "&No");
    EXPECT_EQ(yes->x() + yes->width(), box.width() / 2 - 5);
    EXPECT_EQ(no->x(), box.width() / 2 + 5);
    EXPECT_EQ(yes->y(), no->y());
    EXPECT_GT(yes->y(), field->y() + field->height());
    EXPECT_LE(yes->y() + yes->height(), box.height());
}

TEST_F(Boxes, AWordLongerThanTheFieldIsBrokenNotCut) {
    // The run of 400 letters has no space to wrap at, so it fits the field only if the layout may
    // break inside a word.
    std::string path = "Cannot open file /home/" + std::string(400, 'x') + "/export.txt !.";
    MessageBoxDialog box(nullptr, prompt(path, mb::kOk | mb::kIconStop));
    DialogUnits du(box.font());
    QWidget* field = child(&box, ctl2048::kText);
    EXPECT_LE(field->width(), du.x(153) + du.x(153) / 5);
    EXPECT_GT(field->height(), 3 * QFontMetrics(box.font()).height());
    // The breaks exist in the layout only; text() must still return the string without them. The
    // unchecked cast relies on the kText control being a MessageText.
    EXPECT_EQ(static_cast<MessageText*>(field)->text().toStdString(), path) << "whole text kept";
}

TEST_F(Boxes, TabsAndLineBreaksAreLaidOutAsPlainText) {
    QFont f = QApplication::font();
    // A tab stop is eight average characters wide. "A" ends before the first stop, so "B" starts
    // at it and the line is at least that wide, while "AB" stays below it.
    const int tab = 8 * QFontMetrics(f).averageCharWidth();
    EXPECT_GE(measure_message(f, "A\tB", 1000).width(), tab);
    EXPECT_LT(measure_message(f, "AB", 1000).width(), tab);
    const int line = QFontMetrics(f).height();
    // Three line breaks make four lines, and the empty third one counts with full height.
    EXPECT_EQ(measure_message(f, "one\ntwo\n\nfour", 1000).height(), 4 * line);
    // Markup and mnemonics are text: "<b>x</b>" is wider than "x", "&&" wider than "&".
    EXPECT_GT(measure_message(f, "<b>x</b>", 1000).width(),
              3 * measure_message(f, "x", 1000).width());
    EXPECT_GT(measure_message(f, "&&", 1000).width(), measure_message(f, "&", 1000).width());
    // The delete question of the program lines its values up on a tab.
    std::string q = load_string(792);
    // line was measured with the application font, so the comparison also needs the box to use a
    // font of the same height.
    MessageBoxDialog box(nullptr, prompt(q, mb::kYesNo, "WARNING"));
    EXPECT_EQ(child(&box, ctl2048::kText)->height(), 9 * line) << "nine lines, two of them empty";
}

// Ok and Yes both answer 6 and No answers 7. Escape and closing the window count as No where there
// is a No, but as 6 in an Ok box, where no other answer exists.
TEST_F(Boxes, AnswersSixSevenAndEscapeByKind) {
    struct Case {
        const char* name;
        uint32_t flags;
        std::function<void(MessageBoxDialog&)> act;
        int answer;
    };
    const Case cases[] = {
        {"Escape in Ok box", mb::kOk,
         [](MessageBoxDialog& b) { QTest::keyClick(&b, Qt::Key_Escape); }, 6},
        {"Enter in Ok box", mb::kOk,
         [](MessageBoxDialog& b) { QTest::keyClick(&b, Qt::Key_Return); }, 6},
        {"click Ok", mb::kOk | mb::kIconStop,
         [](MessageBoxDialog& b) { child<QPushButton>(&b, 1500)->click(); }, 6},
        {"close Ok box", mb::kOk, [](MessageBoxDialog& b) { b.close(); }, 6},
        {"Escape in Yes/No box", mb::kYesNo,
         [](MessageBoxDialog& b) { QTest::keyClick(&b, Qt::Key_Escape); }, 7},
        {"click Yes", mb::kYesNo,
         [](MessageBoxDialog& b) { child<QPushButton>(&b, 1500)->click(); }, 6},
        {"click No", mb::kYesNo, [](MessageBoxDialog& b) { child<QPushButton>(&b, 1501)->click(); },
         7},
        {"close Yes/No box", mb::kYesNo, [](MessageBoxDialog& b) { b.close(); }, 7},
    };
    for (const Case& c : cases) {
        MessageBoxDialog box(nullptr, prompt("Ok to delete ?", c.flags));
        // open() returns at once, unlike exec(), so the action can be run on the next line and the
        // result read straight after it.
        box.open();
        c.act(box);
        EXPECT_EQ(box.result(), c.answer) << c.name;
        EXPECT_FALSE(box.isVisible()) << c.name;
    }
}

TEST_F(Boxes, WidgetPrompterRunsTheBoxModallyAndReturnsItsAnswer) {
    // Declared before the scope that points to it, so it is destroyed after that scope ends.
    WidgetPrompter wp;
    ScopedPrompter scope(&wp);
    QString seen_title, seen_text;
    // message_box does not return until the box is answered, so the answer has to be queued
    // beforehand. The zero timer fires once the box's own event loop runs, and the box is then the
    // active modal widget.
    QTimer::singleShot(0, [&] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        seen_title = w->windowTitle();
        seen_text = static_cast<MessageText*>(child(w, ctl2048::kText))->text();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    // With kTextIsString the number 782 is taken as a string table id, which the comparison with
    // load_string(782) confirms.
    EXPECT_EQ(message_box(nullptr, 782, "WARNING", mb::kTextIsString | mb::kYesNo), 7);
    EXPECT_EQ(seen_title, "WARNING");
    EXPECT_EQ(seen_text.toStdString(), load_string(782));

    QTimer::singleShot(0, [&] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        seen_title = w->windowTitle();
        child<QPushButton>(w, 1500)->click();
    });
    // This call gives no title or flags; the title checked below comes from error_box_id itself,
    // and button 1500 answers 6.
    EXPECT_EQ(error_box_id(786), 6);
    EXPECT_EQ(seen_title, "VARNOLA - Error");
}

TEST_F(Boxes, ScreenshotOfAYesNoQuestion) {
    MessageBoxDialog box(nullptr, prompt("Do you want to start Varnola everytime with Windows ?",
                                         mb::kYesNo | mb::kIconQuestion, "VARNOLA - Question"));
    QLabel* icon = child<QLabel>(&box, ctl2048::kIcon);
    ASSERT_TRUE(icon->isVisibleTo(&box));
    ASSERT_FALSE(icon->pixmap().isNull());
    box.show();
    QImage img = box.grab().toImage();
    ASSERT_FALSE(img.isNull());
    // Light grey ground, and an icon that is not.
    EXPECT_EQ(QColor(img.pixel(2, img.height() - 3)), QColor(192, 192, 192));
    // Counts the pixels in the icon's rectangle that are not the ground colour. An icon that is
    // visible but painted blank would give 0. Widget coordinates serve as image coordinates, which
    // holds while the grab has one pixel per widget pixel.
    int differing = 0;
    for (int y = icon->y(); y < icon->y() + icon->height(); ++y)
        for (int x = icon->x(); x < icon->x() + icon->width(); ++x)
            differing += QColor(img.pixel(x, y)) != QColor(192, 192, 192);
    EXPECT_GT(differing, 50);
    const char* dir = std::getenv("VARNOLA_ARTIFACTS");
    // With the variable unset or empty no picture is written, and the checks above still count.
    if (dir && *dir) {
        ASSERT_TRUE(QDir().mkpath(dir));
        EXPECT_TRUE(img.save(QString(dir) + "/message_box_yes_no.png"));
    }
    box.close();
}

TEST_F(Boxes, WaitWindowShowsTwoLinesOverItsOwnerAndIgnoresCallsOnceGone) {
    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    owner.show();
    WidgetPrompter wp;
    ScopedPrompter scope(&wp);
    auto w = prompter().open_wait_window(&owner);
    // The cast is unchecked and relies on the WidgetPrompter installed above handing out a
    // WidgetWaitWindow.
    auto* ww = static_cast<WidgetWaitWindow*>(w.get());
    WaitDialog* d = ww->dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "Please Wait ...");
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->isModal());
    // The tolerance is the sum of both offsets: (2, 2) passes, (3, 2) does not.
    const QPoint off = d->frameGeometry().center() - owner.frameGeometry().center();
    EXPECT_LE(off.manhattanLength(), 4) << "centred over the owner";
    w->set_line1("Creating new databases ...");
    w->set_line2("<b>tasks</b>");
    EXPECT_EQ(child<QLabel>(d, ctl2063::kLine1)->text(), "Creating new databases ...");
    // Plain text format makes the tags in "<b>tasks</b>" show as typed instead of turning the word
    // bold.
    EXPECT_EQ(child<QLabel>(d, ctl2063::kLine2)->textFormat(), Qt::PlainText);
    EXPECT_EQ(wait_line2(d), child<QLabel>(d, ctl2063::kLine2));
    d->close();  // the user cannot close it
    EXPECT_TRUE(w->exists());
    // Unlike the dialog's own close(), this one ends the window. The two calls after it must be
    // harmless on a window that is gone, a second close included.
    w->close();
    EXPECT_FALSE(w->exists());
    w->set_line1("after close");
    w->close();

    // A window destroyed with its owner: later calls do nothing.
    auto* owner2 = new QWidget;
    // The QPointer turns null when the dialog is deleted along with its owner, so the calls below
    // receive null and not a dangling pointer.
    QPointer<WaitDialog> d2 = open_wait_window(owner2);
    ASSERT_TRUE(d2);
    delete owner2;
    EXPECT_TRUE(d2.isNull());
    set_wait_line1(d2, "x");
    set_wait_line2(d2, "y");
    EXPECT_EQ(wait_line2(d2), nullptr);
    close_wait_window(d2);
}

}  // namespace
}  // namespace varnola
