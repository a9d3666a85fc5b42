// The day list window over a small calendar: what opens it for which days, the boxes that
// choose types and whose Activities, the buttons a row allows, the clipboard rule, the first
// visible row kept across an action, and its layout when resized.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>

#include "platform/messages.h"
#include "store/system_clipboard.h"
#include "views/daylist/day_list_wnd.h"
#include "views/tests/view_fixture.h"
#include "views/view_container.h"

namespace varnola {
namespace {

using testing::D;
using testing::kRoom;
using testing::kUser;
using testing::save_grab;
using testing::task;

constexpr uint8_t kSchedule = TaskRecord::kKindSchedule;
constexpr uint8_t kToDo = TaskRecord::kKindToDo;
constexpr uint8_t kEvent = TaskRecord::kKindEvent;

// The container is made on demand rather than in SetUp(), so that a test can first add its
// Activities and then open the window, mostly through open_for_selection().
class DayList : public testing::ViewFixture {
  protected:
    void SetUp() override {
        ViewFixture::SetUp();
        state.start_at(D(5, 1, 1993));
        // With the room selected beside the user, its Activities are listed too, which several
        // tests depend on.
        state.selected_resources = {kUser, kRoom};
        state.selected_names = {"Ann Smith", "Board Room"};
        // This filter lets all three kinds through; unticking Schedules and Events later takes
        // 0x06 off it and leaves 0x11.
        state.config.type_filter = 0x17;
    }
    // Writes the range into the container's state and sends kOpenDayList without a parameter,
    // which asks for the selection, not for the current date.
    DayListWnd* open_for_selection(CalDate from, CalDate to) {
        make_views();
        views->state().selection_start = from;
        views->state().selection_end = to;
        send_message(views.get(), msg::kOpenDayList);
        return views->day_list();
    }
    // Makes the container once; a later call keeps it and its open window. The hooks are stubs
    // that note the serial they get and change no record.
    void make_views() {
        if (views) return;
        views = std::make_unique<ViewContainer>(state);
        // A test can set the answer: 1 reports a change, which AnActionKeepsTheFirstVisibleRow
        // needs to get the list loaded again.
        views->list_actions.edit = [this](const TaskRecord& r) {
            acted.push_back(r.serial);
            return edit_answer;
        };
        views->list_actions.done = [this](const TaskRecord& r) {
            acted.push_back(r.serial);
            return 0;
        };
        views->list_actions.remove = views->list_actions.done;
    }
    // The window's controls carry their id in decimal as object name, such as "806" for the
    // Schedules box.
    QCheckBox* box(DayListWnd* w, int id) { return w->findChild<QCheckBox*>(QString::number(id)); }
    bool enabled(DayListWnd* w, int id) {
        return w->findChild<QPushButton*>(QString::number(id))->isEnabled();
    }
    // The descriptions of the rows, in order.
    QStringList descriptions(DayListWnd* w) {
        QStringList out;
        // The description is the fifth tab-separated field; section() without an end takes
        // everything from there on, so a tab inside a description would not cut it.
        for (const QString& row : w->rows()) out << row.section('\t', 4);
        return out;
    }

    // As a member of the derived fixture it is destroyed before the base's members, among them the
    // state it was built on.
    std::unique_ptr<ViewContainer> views;
    std::vector<uint32_t> acted;
    int edit_answer = 0;
};

TEST(DayListCaption, OneDayOrARange) {
    EXPECT_EQ(day_list_caption(D(9, 1, 1993), D(9, 1, 1993)), "January 9 1993");
    // The range crosses the year's end, so each side must show its own month and year.
    EXPECT_EQ(day_list_caption(D(28, 12, 1992), D(3, 1, 1993)),
              "December 28 1992 TO January 3 1993");
}

// Follows one window through a range, a move to a single day and a close, then opens a fresh one.
// All three Activities lie inside the range, on different days.
TEST_F(DayList, OpensForTheSelectionAndADoubleClickedDayAlone) {
    add(task(kSchedule, D(5, 1, 1993), D(5, 1, 1993), "Kick-off"), {kUser});
    add(task(kToDo, D(9, 1, 1993), D(9, 1, 1993), "Report"), {kUser});
    add(task(kEvent, D(11, 1, 1993), D(11, 1, 1993), "Fair"), {kRoom});
    DayListWnd* w = open_for_selection(D(5, 1, 1993), D(12, 1, 1993));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->objectName(), "2036");
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->windowTitle(), "January 5 1993 TO January 12 1993");
    EXPECT_EQ(descriptions(w), (QStringList{"Kick-off", "Report", "Fair"}));
    save_grab(w, "day_list_window");
    // A double click on the 9th, with the window open and the range still selected: the 9th
    // alone, in the same window.
    views->state().current = D(9, 1, 1993);
    send_message(views.get(), msg::kOpenDayList, msg::kDayListOfCurrentDate);
    EXPECT_EQ(views->day_list(), w);
    EXPECT_EQ(w->windowTitle(), "January 9 1993");
    EXPECT_EQ(descriptions(w), (QStringList{"Report"}));
    w->close();
    // Closing leaves the window to a deferred delete, which has to be delivered by hand because no
    // event loop runs here.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(views->day_list());
    // Opened by a double click: the day alone, whatever the selection.
    views->state().current = D(11, 1, 1993);
    send_message(views.get(), msg::kOpenDayList, msg::kDayListOfCurrentDate);
    ASSERT_TRUE(views->day_list());
    EXPECT_EQ(views->day_list()->windowTitle(), "January 11 1993");
    EXPECT_EQ(descriptions(views->day_list()), (QStringList{"Fair"}));
}

TEST_F(DayList, ARowOfAnotherResourceAllowsNothingAndOwnRowsTheirActions) {
    add(task(kSchedule, D(5, 1, 1993), D(5, 1, 1993), "Own meeting"), {kUser});
    add(task(kEvent, D(5, 1, 1993), D(5, 1, 1993), "Own fair"), {kUser});
    // Bob's Schedule for the room: neither the user's nor given by the user.
    ActivityContext bob = ctx;
    bob.user = testing::kBob;
    ActivityDraft rooms{task(kSchedule, D(5, 1, 1993), D(5, 1, 1993), "Room's"), {}};
    ASSERT_TRUE(add_activity(bob, rooms, {kRoom}));
    DayListWnd* w = open_for_selection(D(5, 1, 1993), D(5, 1, 1993));
    ASSERT_EQ(descriptions(w), (QStringList{"Own meeting", "Room's", "Own fair"}));
    for (int id : {DayListWnd::kEdit, DayListWnd::kDone, DayListWnd::kDelete})
        EXPECT_FALSE(enabled(w, id)) << "nothing selected yet: " << id;
    // The row numbers rely on the order asserted above. The own Event can be edited and deleted
    // but not marked done; the room's row allows none of the three.
    struct Case {
        int row;
        bool edit, done, remove;
    } cases[] = {{0, true, true, true}, {1, false, false, false}, {2, true, false, true}};
    for (const Case& c : cases) {
        w->list()->setCurrentRow(c.row);
        EXPECT_EQ(enabled(w, DayListWnd::kEdit), c.edit) << c.row;
        EXPECT_EQ(enabled(w, DayListWnd::kDone), c.done) << c.row;
        EXPECT_EQ(enabled(w, DayListWnd::kDelete), c.remove) << c.row;
    }
}

TEST_F(DayList, TheBoxesChooseTypesAndWhoseAndAMoveKeepsThem) {
    TaskRecord done_meeting = task(kSchedule, D(5, 1, 1993), D(5, 1, 1993), "Done meeting");
    // The done bit is added to the kind, so the record stays a Schedule and goes away with the
    // Schedules box.
    done_meeting.kind |= TaskRecord::kKindDone;
    add(done_meeting, {kUser});
    add(task(kToDo, D(5, 1, 1993), D(5, 1, 1993), "Own letter"), {kUser});
    add(task(kToDo, D(5, 1, 1993), D(5, 1, 1993), "Room's letter"), {kRoom});
    add(task(kToDo, D(6, 1, 1993), D(6, 1, 1993), "Next day's"), {kUser});
    DayListWnd* w = open_for_selection(D(5, 1, 1993), D(5, 1, 1993));
    ASSERT_EQ(descriptions(w).size(), 3);
    // Only "&ToDos": 0x11 goes into the configuration record and the request.
    box(w, DayListWnd::kSchedules)->setChecked(false);
    box(w, DayListWnd::kEvents)->setChecked(false);
    EXPECT_EQ(views->state().config.type_filter, 0x11);
    EXPECT_EQ(w->type_filter(), 0x11);
    EXPECT_EQ(descriptions(w), (QStringList{"Own letter", "Room's letter"}));
    // Resources off drops the room's letter, then Self off drops the user's own, which leaves
    // nothing to list.
    box(w, DayListWnd::kResources)->setChecked(false);
    EXPECT_EQ(descriptions(w), (QStringList{"Own letter"}));
    box(w, DayListWnd::kSelf)->setChecked(false);
    EXPECT_TRUE(w->rows().isEmpty());
    // Moving to another date keeps the boxes' choice: still nothing.
    views->state().current = D(6, 1, 1993);
    send_message(views.get(), msg::kOpenDayList, msg::kDayListOfCurrentDate);
    EXPECT_EQ(w->windowTitle(), "January 6 1993");
    EXPECT_TRUE(w->rows().isEmpty());
    EXPECT_FALSE(box(w, DayListWnd::kSelf)->isChecked());
    box(w, DayListWnd::kSelf)->setChecked(true);
    EXPECT_EQ(descriptions(w), (QStringList{"Next day's"}));
}

// Each refused Activity meets one half of the rule: the first was assigned by the user but is held
// by the room, the second is held by the user but was assigned by Bob. The third meets both.
TEST_F(DayList, OnlyWhatTheUserHoldsAndAssignedGoesToTheClipboard) {
    TaskRecord given = task(kSchedule, D(5, 1, 1993), D(5, 1, 1993), "Given to the room");
    given.assigner = kUser;
    const uint32_t given_serial = add(given, {kRoom});
    // Bob gives the user a Schedule: the user holds it but did not assign it.
    ActivityContext bob = ctx;
    bob.user = testing::kBob;
    ActivityDraft from_bob{task(kSchedule, D(5, 1, 1993), D(5, 1, 1993), "From Bob"), {}};
    ASSERT_TRUE(add_activity(bob, from_bob, {kUser}));
    // Read after the add, which puts the serial into the draft's record.
    const uint32_t bob_serial = from_bob.record.serial;
    TaskRecord own = task(kToDo, D(5, 1, 1993), D(5, 1, 1993), "Own");
    own.assigner = kUser;
    const uint32_t own_serial = add(own, {kUser});
    DayListWnd* w = open_for_selection(D(5, 1, 1993), D(5, 1, 1993));
    // The search selects each row in turn and stops with the match selected, so the ASSERT_GE
    // calls below also choose the row that cut and copy act on.
    auto row_of = [&](uint32_t serial) {
        for (int row = 0; row < w->list()->count(); ++row) {
            w->list()->setCurrentRow(row);
            if (w->selected_serial() == QString::number(serial)) return row;
        }
        return -1;
    };
    // A known text on the clipboard shows whether a refused cut or copy wrote anything.
    QApplication::clipboard()->setText("before");
    for (uint32_t serial : {given_serial, bob_serial}) {
        ASSERT_GE(row_of(serial), 0) << serial;
        w->cut_selected();
        w->copy_selected();
        EXPECT_EQ(QApplication::clipboard()->text(), "before") << serial;
        EXPECT_FALSE(clipboard_has_activity()) << serial;
        ActivityDraft stored;
        EXPECT_TRUE(read_activity(ctx, serial, stored, false)) << serial;
    }
    ASSERT_GE(row_of(own_serial), 0);
    w->copy_selected();
    EXPECT_TRUE(clipboard_has_activity());
    ActivityDraft stored;
    EXPECT_TRUE(read_activity(ctx, own_serial, stored, false));
}

TEST_F(DayList, AnActionKeepsTheFirstVisibleRow) {
    for (int i = 0; i < 40; ++i)
        add(task(kToDo, D(5, 1, 1993), D(5, 1, 1993), "Task " + std::to_string(i)), {kUser});
    DayListWnd* w = open_for_selection(D(5, 1, 1993), D(5, 1, 1993));
    w->show();
    // The list needs its real size before the scroll bar has a range; until then setValue(12)
    // would be clamped.
    QApplication::processEvents();
    w->list()->verticalScrollBar()->setValue(12);
    // Row 14 is already in view just below the top row 12, so choosing it does not scroll the
    // list.
    w->list()->setCurrentRow(14);
    edit_answer = 1;
    w->findChild<QPushButton*>(QString::number(DayListWnd::kEdit))->click();
    ASSERT_EQ(acted.size(), 1u);
    // The change reaches every view through the container, this list with them.
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    EXPECT_EQ(w->list()->verticalScrollBar()->value(), 12);
    EXPECT_EQ(w->rows().size(), 40);
}

TEST_F(DayList, ResizingGrowsTheListAndMovesTheBoxesAndButtonsDown) {
    const DayListLayout a = day_list_layout(DayListWnd::kInitialSize);
    const DayListLayout b = day_list_layout(DayListWnd::kInitialSize + QSize(200, 100));
    EXPECT_EQ(b.header.left(), a.header.left());
    EXPECT_EQ(b.header.width(), a.header.width() + 200);
    EXPECT_EQ(b.list.top(), a.list.top());
    EXPECT_EQ(b.list.size(), a.list.size() + QSize(200, 100));
    EXPECT_EQ(b.group, a.group.translated(0, 100));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(b.boxes[i], a.boxes[i].translated(0, 100)) << i;
        EXPECT_EQ(b.buttons[i], a.buttons[i].translated(0, 100)) << i;
        EXPECT_TRUE(a.group.contains(a.boxes[i])) << i;
        EXPECT_GT(a.buttons[i].top(), a.group.bottom()) << i;
    }
    // QRect::bottom() is the last row of pixels inside, so a strict comparison is enough to rule
    // out an overlap.
    EXPECT_LT(a.list.bottom(), a.group.top());
}

}  // namespace
}  // namespace varnola
