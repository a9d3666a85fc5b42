// The configuration dialog (5000) driven directly on an in-memory config record.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "controls/time_sel_bar.h"
#include "controls/time_wnd.h"
#include "shell/config_dialog.h"
#include "shell/tests/prefs_test_support.h"

namespace varnola {
namespace {

// ClockTime holds the minute before the hour, hence the swapped order here. The casts are needed
// because brace initialisation refuses to narrow an int.
ClockTime hm(int h, int m) { return ClockTime{0, uint8_t(m), uint8_t(h), 0}; }

// The dialog works on rec_ itself, so a test sets the record, calls open(), and reads rec_ again
// after Ok. rec_ is declared before dialog_ and therefore outlives it.
class ConfigDialogTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { testing_support::app(); }

    template <class T = QWidget>
    T* child(int id) {
        // A wrong id is reported with its number, but the null pointer is still returned to the
        // caller.
        T* w = dialog_->findChild<T*>(QString::number(id));
        EXPECT_NE(w, nullptr) << "no control " << id;
        return w;
    }
    // May be called again within one test: the new dialog is filled from rec_ as it is then, and
    // the assignment deletes the previous one.
    void open() {
        dialog_ = std::make_unique<ConfigDialog>(
            rec_, [this] { ++helps_; }, [this] { ++keys_; }, nullptr);
        dialog_->show();
    }
    void click(int id) { QTest::mouseClick(child<QAbstractButton>(id), Qt::LeftButton); }
    // Encodes the record afresh on each call, so it shows what Ok has stored and not what the
    // controls hold.
    uint8_t byte_at(size_t offset) const { return encode_user_config(rec_)[offset]; }
    // The low byte comes first: bytes 0x00 and 0x50 give 0x5000.
    uint16_t word_at(size_t offset) const {
        const auto b = encode_user_config(rec_);
        return uint16_t(b[offset] | b[offset + 1] << 8);
    }

    UserConfigRecord rec_;
    std::unique_ptr<ConfigDialog> dialog_;
    int helps_ = 0;
    int keys_ = 0;
};

TEST_F(ConfigDialogTest, OpensWithTheRecord) {
    // A set bit is a day off, counted from Sunday in bit 0: 0x41 has bits 0 and 6, so the boxes
    // for Sunday and Saturday open unchecked.
    rec_.working_week = 0x41;
    // Here a set bit means shown. 0x12 has bits 1 and 4, which check 1309 and 1327; bits 0 and 2
    // belong to 1308 and 1324 and are clear.
    rec_.type_filter = 0x12;
    rec_.dialog_defaults = 2;
    rec_.default_priority = 'C';
    rec_.work_from = hm(8, 30);
    rec_.work_to = hm(16, 15);
    open();
    EXPECT_FALSE(child<QCheckBox>(1315)->isChecked());  // Sunday
    for (int id = 1316; id <= 1320; ++id) EXPECT_TRUE(child<QCheckBox>(id)->isChecked()) << id;
    EXPECT_FALSE(child<QCheckBox>(1321)->isChecked());  // Saturday
    EXPECT_TRUE(child<QCheckBox>(1309)->isChecked());
    EXPECT_FALSE(child<QCheckBox>(1308)->isChecked());
    EXPECT_FALSE(child<QCheckBox>(1324)->isChecked());
    EXPECT_TRUE(child<QCheckBox>(1327)->isChecked());
    EXPECT_TRUE(child<QCheckBox>(1326)->isChecked());
    EXPECT_TRUE(child<QRadioButton>(1306)->isChecked());
    EXPECT_EQ(child<TimeWnd>(1310)->time(), hm(8, 30));
    EXPECT_EQ(child<TimeWnd>(1311)->time(), hm(16, 15));
    auto* bar = child<TimeSelBar>(1312);
    EXPECT_EQ(bar->start_minute(), 8 * 60 + 30);
    EXPECT_EQ(bar->stop_minute(), 16 * 60 + 15);
    EXPECT_EQ(bar->working_colour(), QColor(0, 255, 255));
    click(1322);
    click(1330);
    EXPECT_EQ(helps_, 1);
    EXPECT_EQ(keys_, 1);
    EXPECT_TRUE(dialog_->isVisible());
}

TEST_F(ConfigDialogTest, OkStoresTheWeekAndTheShownTypesAtTheirOffsets) {
    struct Case {
        std::vector<int> unchecked;
        uint8_t week;   // offset 56
        uint8_t shown;  // offset 60
    };
    // Third case: unchecking 1316 adds bit 1 to the week, 0x01 | 0x02 = 0x03, and unchecking 1327
    // takes bit 4 from the types, 0x17 - 0x10 = 0x07. The last case touches nothing and shows 0xFF
    // cut down to the four known bits, 0x17.
    const Case cases[] = {
        {{1315, 1316, 1317, 1318, 1319, 1320, 1321, 1308, 1309, 1324, 1327}, 0x7F, 0x00},
        {{1321, 1308}, 0x41, 0x16},
        {{1316, 1327}, 0x03, 0x07},
        {{}, 0x01, 0x17},
    };
    for (const Case& c : cases) {
        rec_ = UserConfigRecord{};
        rec_.working_week = 0x01;  // Sunday off, Saturday worked
        rec_.type_filter = 0xFF;   // bits no box stands for are dropped
        open();
        for (int id : c.unchecked) child<QCheckBox>(id)->setChecked(false);
        click(1);
        EXPECT_EQ(dialog_->result(), QDialog::Accepted);
        EXPECT_EQ(byte_at(56), c.week);
        EXPECT_EQ(byte_at(60), c.shown);
    }
}

TEST_F(ConfigDialogTest, OkKeepsNewActivitiesPrivateAndOnlyTheBarFlags) {
    struct Case {
        uint16_t defaults_before;
        bool notes;
        int new_private;          // 1325 set to this; -1: left as it opened
        uint16_t defaults_after;  // offset 69
    };
    // Bit 0 is the private box and bit 1 the notes box; Ok drops the other bits, so 0xFFFC becomes
    // 0. In {3, true, 0, 2} private is unticked and notes stays, which leaves 2.
    const Case cases[] = {{3, false, -1, 1},      {1, true, -1, 3}, {0, true, -1, 2},
                          {0xFFFC, false, -1, 0}, {3, true, 0, 2},  {2, false, 1, 1}};
    for (const Case& c : cases) {
        rec_ = UserConfigRecord{};
        rec_.dialog_defaults = c.defaults_before;
        rec_.display_flags = 0x5ABC;
        open();
        // "New Activities private" opens from bit 0.
        EXPECT_EQ(child<QCheckBox>(1325)->isChecked(), bool(c.defaults_before & 1));
        EXPECT_EQ(child<QCheckBox>(1325)->text(), "New Activities &private");
        if (c.new_private >= 0) child<QCheckBox>(1325)->setChecked(c.new_private == 1);
        child<QCheckBox>(1326)->setChecked(c.notes);
        click(1);
        EXPECT_EQ(word_at(69), c.defaults_after) << c.defaults_before;
        // From 0x5ABC the low twelve bits are cleared, while bits 12 and 14 come through
        // unchanged.
        EXPECT_EQ(word_at(71), 0x5000);
    }
}

TEST_F(ConfigDialogTest, PriorityIsStoredOnOkOnly) {
    open();
    click(1306);
    click(2);
    EXPECT_EQ(dialog_->result(), QDialog::Rejected);
    EXPECT_EQ(byte_at(59), 'B');
    open();
    click(1306);
    click(1);
    EXPECT_EQ(byte_at(59), 'C');

    // A letter outside A to C checks no button, and Ok keeps it.
    rec_.default_priority = 'X';
    open();
    for (int id : {1304, 1305, 1306}) EXPECT_FALSE(child<QRadioButton>(id)->isChecked());
    click(1);
    EXPECT_EQ(byte_at(59), 'X');
}

TEST_F(ConfigDialogTest, CancelLeavesTheRecordAsItWas) {
    // A full copy, so the comparison at the end covers every field that takes part in equality and
    // not just those whose controls are changed here.
    const UserConfigRecord before = rec_;
    open();
    for (int id = 1315; id <= 1321; ++id) child<QCheckBox>(id)->setChecked(false);
    child<QCheckBox>(1308)->setChecked(false);
    child<QCheckBox>(1326)->setChecked(false);
    click(1304);
    child<TimeWnd>(1310)->set_time(hm(6, 0));
    click(2);
    EXPECT_EQ(rec_, before);
}

TEST_F(ConfigDialogTest, SpinnerMovesTheBandTypingDoesNotAndOkStoresTheFields) {
    open();
    auto* from = child<TimeWnd>(1310);
    auto* bar = child<TimeSelBar>(1312);
    // step() acts on the part that last had the focus, so the hour has to be named first; the step
    // then takes 9:00 to 10:00.
    from->set_last_focused(TimeWnd::kHour);
    from->step(+1, false);
    EXPECT_EQ(from->time(), hm(10, 0));
    EXPECT_EQ(bar->start_minute(), 10 * 60);

    auto* hour = from->findChild<QLineEdit*>(QString::number(TimeWnd::kHour));
    ASSERT_NE(hour, nullptr);
    hour->setFocus();
    // Selecting the old text makes the typed 7 replace it instead of being added to it.
    hour->selectAll();
    QTest::keyClicks(hour, "7");
    // Moving the focus away ends the typing. The band still stands at 10:00 although the field
    // says 7, and Ok below stores the field's value, not the band's.
    child<QWidget>(1311)->setFocus();
    EXPECT_EQ(bar->start_minute(), 10 * 60);

    // "To" earlier than "From" is stored as given.
    child<TimeWnd>(1311)->set_time(hm(6, 45));
    click(1);
    EXPECT_EQ(rec_.work_from, hm(7, 0));
    EXPECT_EQ(rec_.work_to, hm(6, 45));
    const auto bytes = encode_user_config(rec_);
    EXPECT_EQ(bytes[61 + 2], 7);  // the hour byte of the ClockTime at 61
    EXPECT_EQ(bytes[65 + 1], 45);
}

TEST_F(ConfigDialogTest, DraggingTheBandRewritesTheFields) {
    open();
    dialog_->resize(700, 400);
    auto* bar = child<TimeSelBar>(1312);
    // Lets the resize take effect first, since the drag positions are computed from the bar's
    // width.
    QCoreApplication::processEvents();
    ASSERT_GT(bar->width(), 100);
    const int y = bar->height() / 2;
    // The bar spans 24 hours, so a twelfth of its width is two hours: 50 pixels on a bar 600 wide.
    const int to_x = bar->start_x() - bar->width() / 12;  // two hours earlier
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->start_x(), y));
    QTest::mouseMove(bar, QPoint(to_x, y));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(to_x, y));
    // Only the direction is checked, because pixels do not map exactly to minutes. The field,
    // however, must agree with the band to the minute, and the other end must stay at 17:00.
    EXPECT_LT(bar->start_minute(), 9 * 60);
    const ClockTime t = child<TimeWnd>(1310)->time();
    EXPECT_EQ(t.hour * 60 + t.minute, bar->start_minute());
    EXPECT_EQ(child<TimeWnd>(1311)->time(), hm(17, 0));
}

TEST_F(ConfigDialogTest, Screenshot) {
    open();
    prefs_testing::save_grab(dialog_.get(), "dialog_5000");
}

}  // namespace
}  // namespace varnola
