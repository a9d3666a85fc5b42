// The font dialog (2051) and the colour dialog (2053) driven directly.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontMetrics>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "shell/color_dialog.h"
#include "shell/display_elements.h"
#include "shell/font_dialog.h"
#include "shell/tests/prefs_test_support.h"

namespace varnola {
namespace {

using prefs_testing::RecordingContainer;
using Seen = std::vector<std::pair<int, int64_t>>;

// Drives the two dialogs through their own controls and checks what reaches the stored settings
// and what the views are told. The fixture holds the shared state: elements_ is built on
// settings_, so settings_ has to be declared first, and context() gives a dialog pointers and
// callbacks into the fixture, which must outlive it. A typical test prepares an element, makes a
// dialog, picks the element in the combo box, changes fields and clicks a button. Buttons 1026 and
// 1542 apply, 1 accepts and 2 cancels. Messages to the views then show up in container_.seen.
class PrefsDialogs : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testing_support::app(); }

    PreferencesContext context() {
        PreferencesContext c;
        c.elements = &elements_;
        c.view_container = &container_;
        // Runs when the dialog calls it, so a test may set active_view_ at any time before the
        // click that applies.
        c.active_view = [this] { return active_view_; };
        c.repaint_popup_lists = [this] { ++popup_repaints_; };
        return c;
    }
    // Controls carry their decimal id as object name. A missing one is reported with EXPECT
    // because gtest's ASSERT needs a function returning void; the caller then gets null.
    template <class T = QWidget>
    static T* child(QWidget* dialog, int id) {
        T* w = dialog->findChild<T*>(QString::number(id));
        EXPECT_NE(w, nullptr) << "no control " << id;
        return w;
    }
    static void click(QWidget* dialog, int id) {
        QTest::mouseClick(child<QPushButton>(dialog, id), Qt::LeftButton);
    }

    Settings settings_ = default_settings();
    DisplayElements elements_{settings_};
    RecordingContainer container_;
    int active_view_ = 2;
    int popup_repaints_ = 0;
};

TEST_F(PrefsDialogs, FontElementsOfferSizeAndColourAsTheirUseAllows) {
    struct Case {
        const char* name;
        bool size;
        bool colour;
    };
    const Case cases[] = {
        {"Month - Caption", false, true},    {"Month - Day of Week", false, true},
        {"Month - Activities", true, false}, {"Week  - Activities", true, false},
        {"Week  - Day of Week", true, true}, {"Day   - Activities", true, false},
        {"Chart - Time Scale", true, true},  {"Chart - Resource List", true, true},
    };
    FontDialog dialog(context(), nullptr);
    auto* elements = child<QComboBox>(&dialog, 1530);
    ASSERT_EQ(elements->count(), 8);
    // Start away from element 0 so that choosing it is a change too.
    elements->setCurrentIndex(7);
    for (const Case& c : cases) {
        // findText matches the whole string here, so the two spaces in names such as "Week  -
        // Activities" count. An unknown name gives -1, which the next line stops on.
        const int index = elements->findText(c.name);
        ASSERT_GE(index, 0) << c.name;
        elements->setCurrentIndex(index);
        // The row in the combo box is the element number itself, with no mapping in between.
        EXPECT_EQ(dialog.element(), index);
        EXPECT_EQ(child(&dialog, 1138)->isEnabled(), c.size) << c.name;
        EXPECT_EQ(child(&dialog, 1139)->isEnabled(), c.colour) << c.name;
    }
}

TEST_F(PrefsDialogs, FontColourIsNeverCarriedOverToAnotherElement) {
    // Element 7's colour is in no entry of the list; element 2 offers no colour at all.
    FontSetting odd = elements_.font_setting(7);
    odd.color = rgb(1, 2, 3);
    elements_.set_font(7, odd);
    FontSetting activities = elements_.font_setting(2);
    activities.color = rgb(0, 0, 128);
    elements_.set_font(2, activities);

    FontDialog dialog(context(), nullptr);
    auto* elements = child<QComboBox>(&dialog, 1530);
    auto* colours = child<QComboBox>(&dialog, 1139);
    elements->setCurrentIndex(4);
    // Red is chosen and applied for element 4, so the colour list now holds a selection that could
    // leak into the next element picked.
    colours->setCurrentIndex(colours->findText("Red"));
    click(&dialog, 1026);
    EXPECT_EQ(elements_.font_setting(4).color, rgb(255, 0, 0));

    elements->setCurrentIndex(7);
    // With no matching entry the list must show no selection. Applying in that state keeps the
    // stored 1, 2, 3; a leftover Red would have been written over it.
    EXPECT_EQ(colours->currentIndex(), -1);
    click(&dialog, 1026);
    EXPECT_EQ(elements_.font_setting(7).color, rgb(1, 2, 3));

    elements->setCurrentIndex(4);
    // Red comes back from what was stored for element 4, since the selection itself was cleared in
    // between.
    EXPECT_EQ(colours->currentText(), "Red");
    elements->setCurrentIndex(2);
    EXPECT_EQ(colours->currentIndex(), -1);
    click(&dialog, 1026);
    EXPECT_EQ(elements_.font_setting(2).color, rgb(0, 0, 128));
}

TEST_F(PrefsDialogs, AppliedFontStaysAfterCancelAndTheViewsAreTold) {
    FontDialog dialog(context(), nullptr);
    child<QComboBox>(&dialog, 1530)->setCurrentIndex(6);
    child<QComboBox>(&dialog, 1138)->setEditText("20");
    child<QComboBox>(&dialog, 1137)
        ->setCurrentIndex(child<QComboBox>(&dialog, 1137)->findText("Bold Italic"));
    child<QCheckBox>(&dialog, 1041)->setChecked(true);
    click(&dialog, 1026);
    // The dialog is never shown, so this holds through result(), still 0 after applying. An accept
    // would have made it 1.
    EXPECT_TRUE(dialog.isVisible() || !dialog.result());
    click(&dialog, 2);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    const FontSetting& f = elements_.font_setting(6);
    EXPECT_EQ(f.height, 20);
    // The style text is split into two fields: "Bold Italic" gives weight 700 and italic 1.
    EXPECT_EQ(f.weight, 700);
    EXPECT_EQ(f.italic, 1);
    EXPECT_EQ(f.underline, 1);
    EXPECT_EQ(f.strikeout, 0);
    EXPECT_EQ(settings_.fonts[6], f);  // what the exit writes to Font6
    EXPECT_TRUE(elements_.font(6).bold());
    // Size, style and underline all changed, yet one apply sends a single message, 1224 with the
    // element number.
    EXPECT_EQ(container_.seen, (Seen{{1224, 6}}));
    // The other elements are untouched.
    EXPECT_EQ(settings_.fonts[5], FontSetting{});
}

TEST_F(PrefsDialogs, FontDialogShowsAnElementAsStoredEvenWhenTheSystemLacksIt) {
    struct Case {
        int weight;
        int italic;
        const char* style;
    };
    // The style name depends on a threshold: 700 and above reads as bold, so 900 does and 699 does
    // not.
    const Case cases[] = {{400, 0, "Regular"},
                          {400, 1, "Italic"},
                          {700, 0, "Bold"},
                          {900, 1, "Bold Italic"},
                          {699, 0, "Regular"}};
    for (const Case& c : cases) {
        FontSetting f;
        f.face = "No Such Face Anywhere";
        f.height = -13;
        f.weight = c.weight;
        f.italic = c.italic;
        f.strikeout = 1;
        elements_.set_font(5, f);
        FontDialog dialog(context(), nullptr);
        child<QComboBox>(&dialog, 1530)->setCurrentIndex(5);
        EXPECT_EQ(child<QComboBox>(&dialog, 1136)->currentText(), "No Such Face Anywhere");
        // The size box shows the stored height as it is, sign included.
        EXPECT_EQ(child<QComboBox>(&dialog, 1138)->currentText(), "-13");
        EXPECT_EQ(child<QComboBox>(&dialog, 1137)->currentText(), c.style) << c.weight;
        EXPECT_TRUE(child<QCheckBox>(&dialog, 1040)->isChecked());
        // OK with nothing changed gives the element back as it was.
        click(&dialog, 1);
        // Weights 900 and 699 make this strict. Their style names alone would lead back to other
        // numbers, as "Bold Italic" is stored as 700 when picked, so an untouched style must leave
        // the weight alone.
        EXPECT_EQ(elements_.font_setting(5), f) << c.style;
    }
}

TEST_F(PrefsDialogs, ColourFromTheFieldsIsStoredAndAnnouncedByElement) {
    struct Case {
        int element;
        int active_view;
        Seen seen;
        int popup_repaints;
    };
    // The expected messages are compared in order. Element 4 with view 2 active gives 1225 with
    // the element, then 1044 with 0, then 1044 with the view number 2; with view 3 active the 1044
    // pair is absent. Element 12 is the one case that also repaints the popup lists.
    const Case cases[] = {
        {0, 2, {{1225, 0}}, 0},
        {3, 2, {{1225, 3}}, 0},
        {11, 2, {{1225, 11}}, 0},
        // Every colour reaches the views' live look (1225); a background then rebuilds the
        // active view that shows it.
        {4, 2, {{1225, 4}, {1044, 0}, {1044, 2}}, 0},
        {4, 3, {{1225, 4}}, 0},
        {6, 2, {{1225, 6}}, 0},  // the month grids show it when next made
        {6, 4, {{1225, 6}, {1044, 0}, {1044, 4}}, 0},
        {9, 6, {{1225, 9}, {1044, 0}, {1044, 6}}, 0},
        {9, 1, {{1225, 9}}, 0},
        {10, 1, {{1225, 10}}, 0},
        {12, 1, {{1225, 12}}, 1},
    };
    for (const Case& c : cases) {
        // The fixture is shared by the cases, so the record and the counter start afresh for each
        // of them.
        container_.seen.clear();
        popup_repaints_ = 0;
        active_view_ = c.active_view;
        ColorDialog dialog(context(), nullptr);
        child<QComboBox>(&dialog, 1541)->setCurrentIndex(c.element);
        child<QSpinBox>(&dialog, 706)->setValue(10);
        child<QSpinBox>(&dialog, 707)->setValue(20);
        child<QSpinBox>(&dialog, 708)->setValue(30);
        // Red sits in the low byte: 10 + 20 * 256 + 30 * 65536 = 1971210. The preview already has
        // it before anything is applied.
        EXPECT_EQ(dialog.preview_color(), 1971210);
        click(&dialog, 1542);
        EXPECT_EQ(elements_.color(c.element), 1971210u) << c.element;
        EXPECT_EQ(settings_.colors[c.element], 1971210u);
        EXPECT_EQ(container_.seen, c.seen) << "element " << c.element << " view " << c.active_view;
        EXPECT_EQ(popup_repaints_, c.popup_repaints);
        settings_.colors[c.element] = kColorElements[c.element].builtin;
    }
    // The loop has put the settings entries back by plain assignment, yet the brush still has the
    // applied colour: it follows set_color, not later writes to the settings array.
    EXPECT_EQ(elements_.activity_brush(0).color(), QColor(10, 20, 30));
}

TEST_F(PrefsDialogs, AClickOnAColourSwatchShowsInThePreviewAtOnce) {
    ColorDialog dialog(context(), nullptr);
    // The wells get their real size from the layout when the dialog is shown, and the click
    // positions below are computed from that size.
    dialog.show();
    // The first well of swatches is the basic colours, eight to a row.
    QWidget* wells = nullptr;
    // The swatch widget is private to Qt, so it is found by class name; endsWith also accepts a
    // name with a namespace in front.
    for (QWidget* w : dialog.findChildren<QWidget*>())
        if (QByteArray(w->metaObject()->className()).endsWith("QWellArray")) {
            wells = w;
            break;
        }
    ASSERT_NE(wells, nullptr);
    const QSize cell(wells->width() / 8, wells->height() / 6);
    // These are cell centres, counting from 0: 7/2 cells across is the middle of column 3 in row
    // 0, and 9/2 cells down is the middle of row 4 in column 0.
    for (const QPoint at : {QPoint(cell.width() * 7 / 2, cell.height() / 2),
                            QPoint(cell.width() / 2, cell.height() * 9 / 2)}) {
        QTest::mouseClick(wells, Qt::LeftButton, {}, at);
        const QColor chosen = dialog.findChild<QColorDialog*>("chooser")->currentColor();
        // The expected colour is taken from the chooser, so the test does not depend on which
        // colours Qt puts in those cells.
        EXPECT_EQ(dialog.preview_color(), int(rgb(chosen.red(), chosen.green(), chosen.blue())))
            << chosen.name().toStdString();
        EXPECT_EQ(dialog.field_color(), rgb(chosen.red(), chosen.green(), chosen.blue()));
    }
}

TEST_F(PrefsDialogs, ColourDialogShowsEachElementAndForgetsCustomColours) {
    settings_.colors[7] = 0xFF102030;  // a top byte that is no colour
    elements_.set_color(7, settings_.colors[7]);
    // Custom colours are static in QColorDialog and shared by the whole process. Red is planted
    // first, so white afterwards shows that making the dialog reset the slot.
    QColorDialog::setCustomColor(0, Qt::red);
    ColorDialog dialog(context(), nullptr);
    EXPECT_EQ(QColorDialog::customColor(0), QColor(Qt::white));
    EXPECT_EQ(dialog.field_color(), kColorElements[0].builtin);
    child<QComboBox>(&dialog, 1541)->setCurrentIndex(7);
    // In 0x102030 the low byte is red, so field 706 shows 0x30 and field 708, blue, shows 0x10.
    EXPECT_EQ(child<QSpinBox>(&dialog, 706)->value(), 0x30);
    EXPECT_EQ(child<QSpinBox>(&dialog, 708)->value(), 0x10);
    EXPECT_EQ(dialog.preview_color(), 0x102030);
    // OK stores the colour of the fields, so the stray top byte goes.
    click(&dialog, 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(elements_.color(7), 0x102030u);
    // Cancel after nothing applied changes nothing.
    ColorDialog again(context(), nullptr);
    // A new dialog starts on element 0, so this edit is aimed at element 0, whose colour must
    // survive the cancel.
    child<QSpinBox>(&again, 706)->setValue(1);
    click(&again, 2);
    EXPECT_EQ(elements_.color(0), kColorElements[0].builtin);
}

TEST_F(PrefsDialogs, LiveFontsFollowTheStoredHeightAndSurviveHostileValues) {
    struct Case {
        int height;
        int max_line;  // the font's line height may not pass this
    };
    // A positive height limits the whole line, so 12 may give at most 12 pixels. A negative one is
    // the pixel size, so -13 gives 13 and the line may be taller. Zero still needs a usable small
    // font, and the huge negatives must be capped.
    const Case cases[] = {{12, 12}, {-13, 40},       {40, 40},
                          {0, 10},  {-100000, 1000}, {INT32_MIN, 1000}};
    for (const Case& c : cases) {
        FontSetting f;
        f.height = c.height;
        f.weight = 99999;
        const QFont font = make_font(f);
        EXPECT_GT(font.pixelSize(), 0) << c.height;
        EXPECT_LE(QFontMetrics(font).height(), c.max_line) << c.height;
        // The lower bound leaves out the capped heights and keeps INT32_MIN from being negated,
        // which would overflow an int.
        if (c.height < 0 && c.height > -500) {
            EXPECT_EQ(font.pixelSize(), -c.height);
        }
        // The weight of 99999 is far beyond any real one and must still end as bold.
        EXPECT_TRUE(font.bold());
    }
    // A face the system lacks still gives a font, and the description keeps the face.
    FontSetting missing;
    missing.face = "No Such Face Anywhere";
    elements_.set_font(3, missing);
    EXPECT_EQ(elements_.font_setting(3).face, "No Such Face Anywhere");
    EXPECT_GT(QFontMetrics(elements_.font(3)).height(), 0);
}

TEST_F(PrefsDialogs, Screenshots) {
    FontDialog font(context(), nullptr);
    font.show();
    prefs_testing::save_grab(&font, "dialog_2051");
    ColorDialog colour(context(), nullptr);
    colour.show();
    prefs_testing::save_grab(&colour, "dialog_2053");
}

}  // namespace
}  // namespace varnola
