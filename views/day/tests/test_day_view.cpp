// The Day view inside the view container: its layout rules, titles, the splitter, the type
// boxes, the buttons following the selected row, the keyboard, and the reloads it follows.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include "dates/caldate.h"
#include "views/day/day_view.h"
#include "views/month/calendar_wnd.h"
#include "views/tests/view_fixture.h"
#include "views/view_container.h"

namespace varnola {
namespace {

using testing::D;
using testing::kBob;
using testing::kRoom;
using testing::kUser;
using testing::task;

// These are record kinds for building test Activities. DayView::kToDo, kSchedule and kEvent share
// the names but are control ids 806 to 808, so the qualifier decides which is meant.
constexpr uint8_t kToDo = TaskRecord::kKindToDo;
constexpr uint8_t kSchedule = TaskRecord::kKindSchedule;
constexpr uint8_t kEvent = TaskRecord::kKindEvent;

// Share 65 gives L = 65 * W / 100 in whole numbers: 520 for W = 800, so the list is 520 - 7 = 513
// wide and the grid starts at 525. The widths 460 and 457 stand on both sides of the limit for the
// grid, with L = 299 leaving 161 and L = 297 leaving 160. The heights 133 and 132 do the same for
// the visible flag.
TEST(DayViewLayout, FollowsTheSharesAndMovesTheBoxesUnderANarrowList) {
    const struct {
        QSize size;
        bool visible, grid;
        QRect list, grid_rect, first_box, first_button;
    } cases[] = {
        {{800, 475},
         true,
         true,
         {5, 55, 513, 417},
         {525, 55, 271, 328},
         {527, 390, 70, 20},
         {527, 415, 50, 20}},
        // W - L = 161: the grid still fits.
        {{460, 400},
         true,
         true,
         {5, 55, 292, 342},
         {304, 55, 152, 268},
         {306, 330, 70, 20},
         {306, 355, 50, 20}},
        // W - L = 160: hidden; the list takes the width and the boxes go to (7, H - 40).
        {{457, 400},
         true,
         false,
         {5, 55, 450, 287},
         {462, 55, -4, 268},
         {7, 360, 70, 20},
         {7, 380, 50, 20}},
        {{800, 133},
         true,
         true,
         {5, 55, 513, 75},
         {525, 55, 271, 54},
         {527, 116, 70, 20},
         {527, 141, 50, 20}},
        {{800, 132},
         false,
         true,
         {5, 55, 513, 74},
         {525, 55, 271, 53},
         {527, 115, 70, 20},
         {527, 140, 50, 20}},
    };
    // The grid rectangle is compared only where the grid shows, so the one given for 457 × 400,
    // with its negative width, takes no part. The header is checked against the split_x that the
    // layout itself returns, so this holds for the narrow case too.
    for (const auto& c : cases) {
        const DayViewLayout l = day_view_layout(c.size, 65, 80);
        EXPECT_EQ(l.visible, c.visible) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(l.grid_visible, c.grid) << c.size.width();
        EXPECT_EQ(l.list, c.list) << c.size.width();
        if (c.grid) EXPECT_EQ(l.grid, c.grid_rect) << c.size.width();
        EXPECT_EQ(l.boxes[0], c.first_box) << c.size.width();
        EXPECT_EQ(l.buttons[0], c.first_button) << c.size.width();
        EXPECT_EQ(l.header, QRect(5, 30, l.split_x - 7, 25));
        // Everything stays inside a view of ordinary height.
        if (c.size.height() >= 300) {
            // The two lowest cases are left out because their parts do run past the bottom: at H =
            // 133 the first button already starts at y = 141. QRect::bottom() is the last row
            // inside the rectangle, hence H - 1.
            EXPECT_LE(l.buttons[2].bottom(), c.size.height() - 1) << c.size.width();
            EXPECT_LE(l.list.bottom(), c.size.height() - 1);
        }
    }
}

// D takes day, month, year. One day is written without a comma and a range with one after each day
// number. The last case crosses a year end, so a title that took both years from one date would
// fail.
TEST(DayViewTitle, NamesOneDayOrTheRange) {
    EXPECT_EQ(day_view_title(D(5, 1, 1993), D(5, 1, 1993)), "January 5 1993");
    EXPECT_EQ(day_view_title(D(29, 3, 1993), D(4, 4, 1993)), "March 29, 1993 To April 4, 1993");
    EXPECT_EQ(day_view_title(D(31, 12, 1992), D(1, 1, 1993)),
              "December 31, 1992 To January 1, 1993");
}

class DayViewTest : public testing::ViewFixture {
  protected:
    // Set the range, filter and resources in state before calling this, because the view loads its
    // list when it is made. The wait uses EXPECT and not ASSERT, since a fatal assertion cannot
    // stand in a function that returns a value. The events are processed at the end so that
    // messages posted during the switch have arrived before a test reads the view.
    std::unique_ptr<ViewContainer> open_day(QSize size = {800, 475}) {
        auto v = std::make_unique<ViewContainer>(state);
        v->resize(size);
        v->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(v.get()));
        v->switch_view(int(ViewMode::Day));
        QCoreApplication::processEvents();
        return v;
    }
    template <class W>
    W* child(ViewContainer& v, int id) {
        // Controls are found by object name, which is the id in decimal, such as "807". A wrong id
        // or type gives null, which the tests dereference without a check, and there must be a Day
        // view at the time of the call.
        return v.day_view()->findChild<W*>(QString::number(id));
    }
};

TEST_F(DayViewTest, IsMadeOnEntryAndGoneOnLeavingAndTheSplitterStartsAt65Again) {
    state.start_at(D(4, 4, 1993));
    auto v = open_day();
    DayView* day = v->day_view();
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->window_class(), "DAYSVIEWCLASS");
    EXPECT_EQ(day->grid()->objectName(), "801");
    EXPECT_EQ(day->grid()->style(), grid_style::kHighlight | grid_style::kQuarterMain);
    EXPECT_EQ(day->title(), "April 4 1993");
    // Drag the splitter from 65 % to about 50 %.
    const int split = 65 * day->width() / 100;
    // With a width of 800 the split is at 520 and the press at 522, in the gap between the list,
    // which ends before 518, and the grid, which starts at 525. A press inside either child would
    // go to that child and not to the view.
    QTest::mousePress(day, Qt::LeftButton, {}, QPoint(split + 2, 200));
    // The move is built by hand to state the left button as held: the button that caused the event
    // is none, while the set of pressed buttons holds the left one.
    QMouseEvent move(QEvent::MouseMove, QPointF(400, 200), day->mapToGlobal(QPointF(400, 200)),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(day, &move);
    QTest::mouseRelease(day, Qt::LeftButton, {}, QPoint(400, 200));
    // The share follows the pointer itself, not its distance from the press: 400 * 100 / 800 = 50,
    // and the list becomes 50 * 800 / 100 - 7 = 393 wide.
    EXPECT_EQ(day->list_share(), 400 * 100 / day->width());
    EXPECT_EQ(day->list()->geometry().width(), day->list_share() * day->width() / 100 - 7);

    // The pointer turns null when the view is destroyed. It is checked straight after the switch,
    // with no events processed by the test in between, so the old view must be gone by the time
    // switch_view returns.
    QPointer<DayView> gone = day;
    v->switch_view(int(ViewMode::Week));
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(v->day_view(), nullptr);
    v->switch_view(int(ViewMode::Day));
    EXPECT_EQ(v->day_view()->list_share(), 65);
}

TEST_F(DayViewTest, TypeBoxesSetExactlyTheCheckedTypesAndReload) {
    add(task(kSchedule, D(4, 4, 1993), D(4, 4, 1993), "Meeting"), {kUser});
    add(task(kToDo, D(4, 4, 1993), D(4, 4, 1993), "Letter"), {kUser});
    add(task(kEvent, D(4, 4, 1993), D(4, 4, 1993), "Fair"), {kUser});
    state.start_at(D(4, 4, 1993));
    state.config.type_filter = 0x17;
    auto v = open_day();
    EXPECT_EQ(v->day_view()->rows().size(), 3);
    child<QCheckBox>(*v, DayView::kToDo)->click();
    EXPECT_EQ(v->state().config.type_filter, 0x06) << "0x10 goes with any change";
    child<QCheckBox>(*v, DayView::kEvent)->click();
    EXPECT_EQ(v->state().config.type_filter, 0x02);
    // This one is an ASSERT because the next line reads row 0.
    ASSERT_EQ(v->day_view()->rows().size(), 1);
    EXPECT_TRUE(v->day_view()->rows()[0].endsWith("Meeting"));
    child<QCheckBox>(*v, DayView::kSchedule)->click();
    EXPECT_EQ(v->state().config.type_filter, 0x00);
    EXPECT_TRUE(v->day_view()->rows().isEmpty());
    EXPECT_FALSE(child<QPushButton>(*v, DayView::kEdit)->isEnabled());
    EXPECT_FALSE(child<QPushButton>(*v, DayView::kDelete)->isEnabled());
}

TEST_F(DayViewTest, ButtonsFollowTheRowAndReturnEditsAsADoubleClickDoes) {
    add(task(kToDo, D(4, 4, 1993), D(4, 4, 1993), "Mine"), {kUser});
    add(task(kEvent, D(4, 4, 1993), D(4, 4, 1993), "My fair"), {kUser});
    // The Activity is added in Bob's name and for Bob alone, so that the user neither holds nor
    // assigned it. Both resources are then selected, so that Bob's row is listed beside the user's
    // own.
    ActivityContext bob = ctx;
    bob.user = kBob;
    ActivityDraft d{task(kSchedule, D(4, 4, 1993), D(4, 4, 1993), "Bob's"), {}};
    ASSERT_TRUE(add_activity(bob, d, {kBob}));
    state.selected_resources = {kUser, kBob};
    state.start_at(D(4, 4, 1993));
    auto v = open_day();
    std::vector<std::string> edited;
    // The hook is set after the view has been made and still takes effect, as the view keeps a
    // pointer to the hooks. Returning 0 reports that nothing was changed.
    v->list_actions.edit = [&](const TaskRecord& r) {
        edited.push_back(r.description);
        return 0;
    };
    ActivityListBox* list = v->day_view()->list();
    auto enabled = [&](int id) { return child<QPushButton>(*v, id)->isEnabled(); };
    // Rows: Mine (ToDo), Bob's (Schedule), My fair (Event).
    ASSERT_EQ(list->row_count(), 3);
    list->setFocus();
    EXPECT_TRUE(enabled(DayView::kEdit) && enabled(DayView::kDone) && enabled(DayView::kDelete));
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_FALSE(enabled(DayView::kEdit) || enabled(DayView::kDone) || enabled(DayView::kDelete))
        << "another user's Activity";
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(edited.empty()) << "no Edit where the button is off";
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_TRUE(enabled(DayView::kEdit));
    EXPECT_FALSE(enabled(DayView::kDone)) << "no Done on an Event";
    QTest::keyClick(list, Qt::Key_Return);
    // visualItemRect gives viewport coordinates, and an item view takes its mouse input on the
    // viewport, so the double click is sent there.
    const QRect first = list->visualItemRect(list->item(0));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, first.center());
    // Comparing the whole vector also proves that Return on Bob's row called nothing and that the
    // double click called the hook once.
    EXPECT_EQ(edited, (std::vector<std::string>{"My fair", "Mine"}));
    EXPECT_EQ(list->currentRow(), 0) << "the double-clicked row stays selected";

    // Next Month in the Day view: a month on, and the grid shows it.
    v->command(1590);
    EXPECT_EQ(v->current_date_text(), "5/4/1993");
    EXPECT_EQ(v->day_view()->grid()->shown_month_text(), "5/1993");
}

TEST_F(DayViewTest, ReloadsFollowTheFilterAndTheNewRange) {
    // One Activity held by two resources gives two rows, so the first count of 2 is this Activity
    // twice. "Later" is on April 6, outside the starting range of one day.
    add(task(kSchedule, D(4, 4, 1993), D(4, 4, 1993), "Shared"), {kUser, kRoom});
    add(task(kToDo, D(6, 4, 1993), D(6, 4, 1993), "Later"), {kUser});
    state.selected_resources = {kUser, kRoom};
    state.start_at(D(4, 4, 1993));
    uint8_t filter = show::kAll;
    auto v = open_day();
    // The lambda reads the local by reference, so a later change of filter is seen at the next
    // reload without setting the source again.
    v->filter_source = [&] { return filter; };
    EXPECT_EQ(v->day_view()->rows().size(), 2);
    filter = show::kOwn;
    post_message(v.get(), msg::kReloadAll);
    QCoreApplication::processEvents();
    EXPECT_EQ(v->day_view()->rows().size(), 1);
    // A new range from the grid keeps the filter: the Room's row does not come back.
    v->state().selection_end = D(6, 4, 1993);
    // The message is posted, not sent, so nothing reloads until the events are processed. The two
    // rows after it are the user's "Shared" and "Later"; had the filter been lost, the Room's row
    // would make three.
    post_message(v.get(), msg::kSelectionChanged);
    QCoreApplication::processEvents();
    EXPECT_EQ(v->day_view()->rows().size(), 2);
    EXPECT_EQ(v->day_view()->title(), "April 4, 1993 To April 6, 1993");
    for (const QString& row : v->day_view()->rows()) EXPECT_FALSE(row.contains("800000"));
}

}  // namespace
}  // namespace varnola
