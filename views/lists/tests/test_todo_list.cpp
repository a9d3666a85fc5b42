// The ToDo list over a small calendar with the clock at 10 March 1993: which ToDos it lists,
// how they are drawn, which buttons a row allows, Delete's question for a repeating ToDo, its
// place on the screen, its drop answer beside the Resource List's refusal, and its limit.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QScreen>

#include "platform/messages.h"
#include "store/calendar_set.h"
#include "store/resources.h"
#include "views/activity_drag.h"
#include "views/daylist/day_list_wnd.h"
#include "views/lists/resource_list_wnd.h"
#include "views/lists/todo_list_wnd.h"
#include "views/tests/view_fixture.h"
#include "views/view_container.h"

namespace varnola {
namespace {

using testing::D;
using testing::kRoom;
using testing::kUser;
using testing::save_grab;
using testing::task;

constexpr uint8_t kToDo = TaskRecord::kKindToDo;

// Each test first adds its records through the base fixture and then calls open(), so the window's
// first fill already finds them.
class ToDoList : public testing::ViewFixture {
  protected:
    void SetUp() override {
        ViewFixture::SetUp();
        for (int f : {kResFile, kConfigFile})
            ASSERT_EQ(store.set_create(calendar_file_def(f, dir)), 0);
        ResourceRecord me;
        me.id = kUser;
        me.description = "Ann Smith";
        me.value142 = 2;
        const CalendarDb db{store, dir};
        OpenSets sets(db, {kResFile});
        ASSERT_TRUE(sets.ok());
        const ResourceRecord::Bytes bytes = encode_resource(me);
        ASSERT_EQ(locked_write(store, [&] { return store.rec_add(kResFile, bytes.data()); }), 0);
        state.start_at(D(10, 3, 1993));
    }
    // Both hooks are set before the window opens, since Done and Edit are enabled only where a
    // hook exists. The edit hook notes the serial and returns 0, which run_edit() takes as no
    // change, so no reload is posted.
    ToDoListWnd* open() {
        views = std::make_unique<ViewContainer>(state);
        views->list_actions.edit = [this](const TaskRecord& r) {
            edited.push_back(r.serial);
            return 0;
        };
        views->list_actions.done = [](const TaskRecord&) { return 0; };
        views->open_todo_list();
        return views->todo_list();
    }
    bool enabled(ToDoListWnd* w, int id) {
        return w->findChild<QPushButton*>(QString::number(id))->isEnabled();
    }
    TaskRecord todo(CalDate day, const std::string& text, char priority = 'B') {
        TaskRecord r = task(kToDo, day, day, text);
        r.priority = uint16_t(priority);
        return r;
    }

    std::unique_ptr<ViewContainer> views;
    // Serials in the order the edit hook received them; a refused edit leaves no entry here.
    std::vector<uint32_t> edited;
};

TEST_F(ToDoList, ListsTheUsersOwnToDosUpToTodayRedBeforeTheReferenceDate) {
    add(todo(D(9, 3, 1993), "Call the printer", 'A'), {kUser});
    add(todo(D(10, 3, 1993), "Order paper"), {kUser});
    TaskRecord finished = todo(D(1, 3, 1993), "Pay rent", 'C');
    finished.kind |= TaskRecord::kKindDone;
    add(finished, {kUser});
    add(todo(D(11, 3, 1993), "Tomorrow's"), {kUser});
    add(task(TaskRecord::kKindSchedule, D(9, 3, 1993), D(9, 3, 1993), "A meeting"), {kUser});
    add(todo(D(9, 3, 1993), "The room's own"), {kRoom});
    // Given to the room by the user: the room's ToDo, even with the assigned bit on and the
    // room selected.
    TaskRecord given = todo(D(8, 3, 1993), "Clean the room");
    given.assigner = kUser;
    given.flags |= TaskRecord::kFlagAssignerNotResource;
    add(given, {kRoom});
    // Selecting the room as well must make no difference: the list's request names only the user
    // and does not look at the selected Resources.
    state.selected_resources = {kUser, kRoom};
    state.config.type_filter = 0x17;

    ToDoListWnd* w = open();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "Todo List (Ann Smith)");
    EXPECT_EQ(w->size(), QSize(ToDoListWnd::kWidth, ToDoListWnd::kHeight));
    // The rows come in date order, not in the order of adding: 1, 9 and 10 March, although the
    // finished one of 1 March was added third. Four of the seven records are left out.
    EXPECT_EQ(w->rows(), (QStringList{"03/01/1993\tC\tPay rent", "03/09/1993\tA\tCall the printer",
                                      "03/10/1993\tB\tOrder paper"}));
    // Being done does not stop a row from being overdue, so 1 March is both red and struck. The
    // row of 10 March falls on the reference date itself, not before it, and stays black.
    EXPECT_EQ(w->row_looks(), "red struck,red,black");
    // The reference date is written without leading zeros, unlike the dates in the rows.
    EXPECT_EQ(w->reference_text(), "3/10/1993");
    // The program-wide filter is as it was: the list's choice is its own request.
    EXPECT_EQ(views->state().config.type_filter, 0x17);
    save_grab(w, "todo_list");

    // The rows as painted: the overdue row's text is red, today's black.
    QImage image(w->list()->viewport()->size(), QImage::Format_RGB32);
    w->list()->viewport()->render(&image);
    // Looks for one pixel of exactly this colour from x = 110 on, where the description starts, so
    // the date and priority columns don't count. A row that is struck through would show its ink
    // by the line alone, which is why rows 1 and 2, both still open, are the ones to ask about.
    auto has_ink = [&](int row, QColor ink) {
        const QRect r = w->list()->visualItemRect(w->list()->item(row));
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = 110; x < r.right(); ++x)
                if (image.pixelColor(x, y) == ink) return true;
        return false;
    };
    EXPECT_TRUE(has_ink(1, QColor(255, 0, 0)));
    EXPECT_FALSE(has_ink(2, QColor(255, 0, 0)));
    EXPECT_TRUE(has_ink(2, QColor(0, 0, 0)));
}

TEST_F(ToDoList, ADoneRowAllowsOnlyDeleteAndAnOpenOneItsActions) {
    TaskRecord finished = todo(D(1, 3, 1993), "Pay rent");
    finished.kind |= TaskRecord::kKindDone;
    add(finished, {kUser});
    const uint32_t open_serial = add(todo(D(2, 3, 1993), "Write report"), {kUser});
    ToDoListWnd* w = open();
    // Setting the opener does not refresh the buttons by itself; WorkLinks is enabled only when
    // the selection next changes.
    w->open_slate = [](uint32_t) {};
    // Nothing selected after a fill: every action waits for a row.
    for (int id :
         {ToDoListWnd::kDone, ToDoListWnd::kEdit, ToDoListWnd::kDelete, ToDoListWnd::kWorkLinks})
        EXPECT_FALSE(enabled(w, id)) << id;
    w->list()->setCurrentRow(0);
    EXPECT_FALSE(enabled(w, ToDoListWnd::kDone));
    EXPECT_FALSE(enabled(w, ToDoListWnd::kEdit));
    EXPECT_FALSE(enabled(w, ToDoListWnd::kWorkLinks));
    EXPECT_TRUE(enabled(w, ToDoListWnd::kDelete));
    w->list()->setCurrentRow(1);
    for (int id :
         {ToDoListWnd::kDone, ToDoListWnd::kEdit, ToDoListWnd::kDelete, ToDoListWnd::kWorkLinks})
        EXPECT_TRUE(enabled(w, id)) << id;
    w->findChild<QPushButton*>(QString::number(ToDoListWnd::kEdit))->click();
    EXPECT_EQ(edited, (std::vector<uint32_t>{open_serial}));
    // Edit of the done row (a double click on it) does nothing.
    w->run_edit(0);
    EXPECT_EQ(edited.size(), 1u);
}

TEST_F(ToDoList, DeletingARepeatingToDoAsksTheRepeatQuestionFirst) {
    TaskRecord weekly = todo(D(1, 3, 1993), "Water plants");
    weekly.flags = TaskRecord::kFlagRepeats;
    weekly.repeat_kind = 0;
    // An interval of 7 days from 1 March gives 1, 8 and 15 March and so on; the 15th lies after
    // today, 10 March, so two rows remain.
    weekly.repeat_param = 7;
    weekly.repeat_first = D(1, 3, 1993);
    weekly.repeat_last = D(31, 12, 1993);
    const uint32_t serial = add(weekly, {kUser});
    ToDoListWnd* w = open();
    ASSERT_EQ(w->rows().size(), 2);  // 1 and 8 March
    const std::string question =
        "The To-Do being deleted is a recurring To-Do.\nDeleting it will cause ALL the "
        "instances of this To-Do to be deleted.\nOk to delete ?\n";

    prompts.answer(mb::kAnswerNo);
    // The second occurrence is chosen, yet both rows carry the same serial. A No must leave the
    // stored record and both rows as they were.
    w->run_delete(1);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().prompt.text, question);
    ActivityDraft stored;
    EXPECT_TRUE(read_activity(ctx, serial, stored, false));
    EXPECT_EQ(w->rows().size(), 2);

    // The answers are used up in the order they are queued: first for the repeat question, then
    // for the deletion's own. With the prompt from the No above, that makes three shown, and index
    // 1 is the repeat question asked again.
    prompts.answer(mb::kAnswerYes);
    prompts.answer(mb::kAnswerYes);  // the deletion's own question
    w->run_delete(1);
    ASSERT_EQ(prompts.shown().size(), 3u);
    EXPECT_EQ(prompts.shown()[1].prompt.text, question);
    EXPECT_FALSE(read_activity(ctx, serial, stored, false));
    // One record stood behind both rows, so deleting it through row 1 takes row 0 away too.
    EXPECT_TRUE(w->rows().isEmpty());
}

TEST_F(ToDoList, PlacedByTheMainWindowsRightEdgeAndKeptOnTheScreen) {
    ToDoListWnd* w = open();
    // The screen is passed in, so the expected positions don't depend on the machine's own
    // display.
    const QRect screen(0, 0, 1024, 768);
    struct Case {
        QRect owner;
        QPoint want;
    } cases[] = {
        {QRect(0, 0, 600, 400), QPoint(400, 40)},       // right edge 600 − 200
        {QRect(500, 100, 524, 400), QPoint(689, 140)},  // would pass the right edge
        {QRect(800, 600, 224, 168), QPoint(689, 518)},  // and the bottom
        {QRect(-900, 0, 600, 400), QPoint(0, 40)},      // nothing left of the screen
    };
    // In the second case the owner ends at 1024, so x would be 824; the window is 335 wide and
    // would pass the edge, hence 1024 − 335 = 689. In the third, y would be 640 and a height of
    // 250 brings it back to 768 − 250 = 518. In the last, x comes to −500 and is raised to 0.
    for (const Case& c : cases) {
        w->place_by(c.owner, screen);
        EXPECT_EQ(w->pos(), c.want) << c.owner.x() << "," << c.owner.y();
    }
}

TEST_F(ToDoList, TheResourceListByAMainWindowAtTheScreensRightEdgeEndsThere) {
    ToDoListWnd* w = open();
    views->open_resource_list();
    ResourceListWnd* resources = views->resource_list();
    const QRect area = resources->screen()->availableGeometry();
    // A width of 100 starting at right() − 99 ends exactly on right(), because QRect counts its
    // right edge as part of the rectangle. That also explains the + 1 in the checks below.
    resources->place_by(QRect(area.right() - 99, area.top(), 100, 100));
    EXPECT_EQ(resources->x() + ResourceListWnd::kWidth, area.right() + 1);
    EXPECT_GE(resources->y(), area.top());
    w->place_by(QRect(area.right() - 99, area.top(), 100, 100), area);
    EXPECT_EQ(w->x() + ToDoListWnd::kWidth, area.right() + 1);
    // The two icons of the list windows differ.
    EXPECT_FALSE(w->windowIcon().isNull());
    EXPECT_NE(w->windowIcon().pixmap(32).toImage(), resources->windowIcon().pixmap(32).toImage());
}

TEST_F(ToDoList, TheToDoListTakesDropsForTodayAndTheResourceListRefusesThem) {
    ToDoListWnd* w = open();
    views->open_resource_list();
    ResourceListWnd* resources = views->resource_list();
    ASSERT_TRUE(resources);
    // The windows are set apart so that neither covers the other's test point, and they must be
    // shown and their events handled before widgetAt() can find them.
    w->move(0, 0);
    w->show();
    resources->move(600, 0);
    resources->show();
    QApplication::processEvents();
    const QPoint on_todo = w->list()->viewport()->mapToGlobal(QPoint(20, 20));
    const QPoint on_resources = resources->list()->viewport()->mapToGlobal(QPoint(20, 20));
    // The widget under the point is the list's viewport, not the list, so the parent is compared.
    // This makes sure that the drop test below really asks the intended window.
    ASSERT_EQ(QApplication::widgetAt(on_todo)->parentWidget(), w->list());
    const auto block = drop_block_at(on_todo);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->kind, DateDropBlock::kKindListRow);
    // The block is for today whatever row the point is over: this list is empty and still takes
    // the drop.
    EXPECT_EQ(block->start_date, D(10, 3, 1993));
    EXPECT_EQ(block->stop_date, D(10, 3, 1993));
    EXPECT_EQ(block->resource, 0u);
    ASSERT_EQ(QApplication::widgetAt(on_resources)->parentWidget(), resources->list());
    EXPECT_FALSE(drop_block_at(on_resources));
    // Here the windows themselves are asked for their kind; the drop test above went by way of the
    // lists inside them.
    EXPECT_EQ(send_message(w, list_msg::kGetKind), ToDoListWnd::kKind);
    EXPECT_EQ(send_message(resources, list_msg::kGetKind), ResourceListWnd::kKind);
}

TEST_F(ToDoList, ADailyToDoSince1990FillsTheListTo287RowsWithOneMessage) {
    TaskRecord daily = todo(D(1, 1, 1990), "Check the mail");
    daily.flags = TaskRecord::kFlagRepeats;
    daily.repeat_kind = 0;
    daily.repeat_param = 1;
    daily.repeat_first = D(1, 1, 1990);
    daily.repeat_last = D(31, 12, 1999);
    add(daily, {kUser});
    ToDoListWnd* w = open();
    EXPECT_EQ(w->rows().size(), 287);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_NE(prompts.last().prompt.text.find("at most 287 Activities"), std::string::npos)
        << prompts.last().prompt.text;
    // The oldest occurrence is kept when the list is full, so the cut falls on later ones.
    EXPECT_EQ(w->rows().first(), "01/01/1990\tB\tCheck the mail");
}

TEST_F(ToDoList, ClosingForgetsTheWindowAndTheNextOpenMakesANewReferenceDate) {
    add(todo(D(9, 3, 1993), "Call"), {kUser});
    ToDoListWnd* w = open();
    std::vector<std::pair<int, bool>> checks;
    // The callback is set after the first open, so the check mark for that open is not recorded.
    // Raising the open window must add nothing either, which leaves only the unchecking at close.
    views->check_menu = [&](int command, bool checked) { checks.push_back({command, checked}); };
    views->open_todo_list();  // raises the open one
    EXPECT_EQ(views->todo_list(), w);
    w->close();
    // A closed window is deleted through a deferred event, and with no event loop running here,
    // that event has to be delivered by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(views->todo_list());
    EXPECT_EQ(checks, (std::vector<std::pair<int, bool>>{{1515, false}}));
    views->state().start_at(D(12, 3, 1993));
    views->open_todo_list();
    ASSERT_TRUE(views->todo_list());
    EXPECT_EQ(views->list_reference_date(), D(12, 3, 1993));
    EXPECT_EQ(views->todo_list()->row_looks(), "red");
    // The callback refers to the local `checks`, while the container lives on until the fixture
    // goes; left in place, it could be called at teardown with the vector gone.
    views->check_menu = nullptr;
}

TEST_F(ToDoList, OwnedByTheDayListWindowOnlyInTheDayViewWithThatWindowOpen) {
    add(todo(D(9, 3, 1993), "Call"), {kUser});
    const struct {
        ViewMode view;
        bool day_list_open;
        bool owned_by_day_list;
    } cases[] = {
        {ViewMode::Day, true, true},
        {ViewMode::Day, false, false},
        {ViewMode::Month, true, false},
        {ViewMode::Week, true, false},
    };
    for (const auto& c : cases) {
        views = std::make_unique<ViewContainer>(state);
        views->switch_view(int(c.view));
        if (c.day_list_open) views->open_day_list(true);
        views->open_todo_list();
        ToDoListWnd* w = views->todo_list();
        ASSERT_TRUE(w);
        // Without the day list as owner, in another view or with that window closed, the
        // container's main window owns the list.
        QWidget* want =
            c.owned_by_day_list ? static_cast<QWidget*>(views->day_list()) : views->window();
        EXPECT_EQ(w->parentWidget(), want) << int(c.view) << " " << c.day_list_open;
        EXPECT_TRUE(w->isWindow()) << "a window of its own, whoever owns it";
    }
    // An owned window goes with its owner: closing the day list closes the ToDo list, and
    // the menu item is unchecked.
    views = std::make_unique<ViewContainer>(state);
    std::vector<std::pair<int, bool>> checks;
    views->check_menu = [&](int command, bool checked) { checks.push_back({command, checked}); };
    views->switch_view(int(ViewMode::Day));
    views->open_day_list(true);
    views->open_todo_list();
    ASSERT_EQ(views->todo_list()->parentWidget(), views->day_list());
    views->day_list()->close();
    // Deleting the day list window deletes its child windows with it, so this one delivery must
    // remove both.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(views->day_list());
    EXPECT_FALSE(views->todo_list());
    EXPECT_EQ(checks, (std::vector<std::pair<int, bool>>{{1515, true}, {1515, false}}));
    views->check_menu = nullptr;
}

}  // namespace
}  // namespace varnola
